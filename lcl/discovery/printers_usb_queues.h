#pragma once
// Which CUPS queue serves a USB printer: the first queue, in the scheduler's order, whose usb://
// device URI carries the printer's serial number (serial=..., letter case ignored). Built once
// per enumeration from one list of the queues, so a printer's lookup costs the same however many
// queues and printers there are. Portable, so the matching is checked on every build.
#include "lcl/discovery/printers_cups.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quor::lcl {

class UsbQueueTable {
public:
    explicit UsbQueueTable(const std::vector<CupsQueue>& queues);

    // The queue's name as the scheduler spells it; none for an empty serial number and for one
    // no queue carries.
    std::optional<std::wstring> QueueOf(const std::wstring& serialNumber) const;

private:
    std::unordered_map<std::wstring, std::wstring> queueBySerial; // key: serial, case folded
};

} // namespace quor::lcl
