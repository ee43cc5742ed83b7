#pragma once
// The printer models the library talks to, known by the USB vendor and product IDs their
// hardware reports. Every other USB printer is dropped by the enumeration.
#include "lcl/device_info.h"

#include <string>
#include <vector>

namespace quor::lcl {

// One supported model.
class HardwareInfo {
public:
    HardwareInfo(std::wstring name, QUOR_VID vid, std::vector<QUOR_PID> pids);

    QUOR_VID GetVid() const { return vid; }
    std::vector<QUOR_PID> GetPids() const { return pids; }

    std::wstring name;

private:
    QUOR_VID vid;
    std::vector<QUOR_PID> pids;
};

class PrintersBase {
public:
    // Builds this object's own copy of the model table.
    PrintersBase();

    // IDs outside the table, and 0 for an ID that was not found, give false; never throws.
    bool IsPrinterSupported(std::uint32_t vid, std::uint32_t pid) const;
    // The whole table, in table order.
    std::vector<HardwareInfo> GetSupportedPrinters() const;
    // The first matching row; unknown IDs raise a logged InvalidOperationException.
    HardwareInfo GetPrinterHardwareInfo(std::uint32_t vid, std::uint32_t pid) const;

    virtual std::vector<DeviceInfo> GetConnectedPrinters() = 0;

protected:
    // Objects live on the stack as Printers and are never destroyed through this base.
    ~PrintersBase() = default;
    PrintersBase(const PrintersBase&) = default;
    PrintersBase& operator=(const PrintersBase&) = default;

private:
    const HardwareInfo* Find(std::uint32_t vid, std::uint32_t pid) const;

    std::vector<HardwareInfo> models;
};

} // namespace quor::lcl
