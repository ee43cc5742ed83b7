#pragma once
// Real print queues for tests under Wine, made through the spooler and removed again.
//
// A queue is local (PRINTER_ATTRIBUTE_LOCAL) unless told otherwise, uses the RAW data type (Wine
// refuses a queue without a data type with error 1801, yet leaves it half made) and, when given,
// stores a device instance ID under the printer data key "PnPData", value "DeviceInstanceId",
// the way Windows ties a queue to its USB printer.
//
// Every test binary under Wine shares one prefix and so one spooler with the tests running
// beside it: give each queue a name no other test uses (UniqueQueueName) and keep it no longer
// than the test needs.
#include <cstdint>
#include <optional>
#include <string>

namespace tp7xx::test {

// The spooler's attribute bits, so that callers need no windows.h.
constexpr std::uint32_t QueueAttributeLocal = 0x40;   // PRINTER_ATTRIBUTE_LOCAL
constexpr std::uint32_t QueueAttributeNetwork = 0x10; // PRINTER_ATTRIBUTE_NETWORK

// A driver every test queue can use: registered once per process (AddPrinterDriverW level 3,
// backed by a driver file Wine ships), because AddPrinterW refuses an unknown driver (1797).
const std::wstring& TestDriverName();

// prefix + the running GoogleTest suite and test name + the process ID: unique across the test
// binaries that share the spooler.
std::wstring UniqueQueueName(const std::wstring& prefix);

class ScopedPrintQueue {
public:
    // Creates the queue; a queue left behind under that name by an earlier run is deleted first.
    // Throws std::runtime_error (naming the call and its error code) when the spooler refuses.
    ScopedPrintQueue(std::wstring name, std::wstring portName,
                     std::wstring driverName = TestDriverName(),
                     std::optional<std::wstring> pnpDeviceInstanceId = std::nullopt,
                     std::uint32_t attributes = QueueAttributeLocal);
    // Deletes the queue; a failure is only reported on stderr.
    ~ScopedPrintQueue();
    ScopedPrintQueue(const ScopedPrintQueue&) = delete;
    ScopedPrintQueue& operator=(const ScopedPrintQueue&) = delete;

    const std::wstring& Name() const { return name; }

private:
    std::wstring name;
    void* handle; // HANDLE returned by AddPrinterW, kept to delete the queue
};

// A queue the spooler lists but cannot open (OpenPrinterW fails with 1801): what Wine leaves
// behind when AddPrinterW is given no data type. While it exists, every search through the local
// queues in any test process stops at it, so keep it for the one test that needs it. Its name is
// UniqueQueueName(prefix); such queues left under that prefix by an earlier run that crashed
// are removed first.
class ScopedUnopenablePrintQueue {
public:
    explicit ScopedUnopenablePrintQueue(const std::wstring& prefix);
    // Removes what the spooler keeps of the queue; it cannot be deleted through a handle.
    ~ScopedUnopenablePrintQueue();
    ScopedUnopenablePrintQueue(const ScopedUnopenablePrintQueue&) = delete;
    ScopedUnopenablePrintQueue& operator=(const ScopedUnopenablePrintQueue&) = delete;

    const std::wstring& Name() const { return name; }

private:
    std::wstring name;
};

} // namespace tp7xx::test
