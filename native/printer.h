#pragma once
// One host call's printer: the spooler's answer for the queue name decides whether the printer
// is reached over USB or over the network, and every error of the library's own kind that the
// operation meets ends here as the empty result. Nothing is kept between calls.
#include "lcl/device_info.h"
#include "lcl/network_configuration.h"
#include "lcl/discovery/spooler_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::lcl {
class ISetupApi;
}

namespace quor::native {

class Printer {
public:
    // A queue without both a driver and a port leaves the name empty: every operation then ends
    // at once. The name is never null (the entry functions make a null name the empty one).
    // setupApi is what the USB enumeration asks; null means the system's.
    explicit Printer(const wchar_t* printerName, lcl::ISetupApi* setupApi = nullptr);
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The 32-byte status record or empty. hasRollSwitching has no effect.
    std::vector<std::uint8_t> GetStatus(bool isNetworked, bool hasRollSwitching);
    // The 61-byte network configuration record or empty; USB ports only.
    std::vector<std::uint8_t> GetEthernetConfiguration();
    // 0 confirmed, 1 not written, 2 never confirmed, -1 no USB printer for the queue or a
    // library error. The observer, if any, hears of every read-back as it arrives.
    std::int32_t SetEthernetConfiguration(std::vector<std::uint8_t> configuration,
                                          const lcl::ReadBackObserver& observer = {});

private:
    std::vector<std::uint8_t> GetUsbStatus() const;
    std::vector<std::uint8_t> GetNetworkStatus() const;
    bool IsOnUsbPort() const;
    // The first connected printer whose queue name is exactly ours, in enumeration order.
    std::optional<lcl::DeviceInfo> FindConnectedPrinter() const;

    std::wstring printerName;
    SpoolerInfo spoolerInfo;
    lcl::ISetupApi* setupApi;
};

} // namespace quor::native
