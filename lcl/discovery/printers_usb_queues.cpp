#include "lcl/discovery/printers_usb_queues.h"

#include "net/printer_port_uri.h"

namespace quor::lcl {
namespace {

// Serial numbers are ASCII; folding only A-Z keeps the comparison the same in every locale.
std::wstring Folded(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

} // namespace

UsbQueueTable::UsbQueueTable(const std::vector<CupsQueue>& queues)
{
    for (const CupsQueue& queue : queues) {
        const auto serial = UsbSerialNumber(queue.deviceUri);
        if (serial && !serial->empty() && !queue.name.empty()) {
            queueBySerial.emplace(Folded(*serial), queue.name); // the first queue keeps it
        }
    }
}

std::optional<std::wstring> UsbQueueTable::QueueOf(const std::wstring& serialNumber) const
{
    if (serialNumber.empty()) {
        return std::nullopt;
    }
    const auto found = queueBySerial.find(Folded(serialNumber));
    if (found == queueBySerial.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace quor::lcl
