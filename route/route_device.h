#pragma once
// The one place where a route becomes a device: a USB printer by its device path, a network
// printer by its address and port, each the library's device class under the printer access
// lock over the production transport. Every surface that talks to one printer (the host calls,
// the C API, the tool) makes its device here and reads a status or sends data through it, so a
// route is driven alike wherever it was found.
#include "common/byte_view.h"
#include "lcl/lock/system_devices.h"
#include "route/queue_route.h"
#include "route/write_progress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quor::native {

// A USB printer: TpDevice over the USB transport. It reports the progress of a block to the
// WriteProgress given (none: nothing is reported), and remembers its last readiness check, so
// that a density command the printer was not idle for can be told instead of passing unseen.
class UsbPrinter : public lcl::SystemUsbDevice {
public:
    explicit UsbPrinter(lcl::DeviceInfo printer, WriteProgress* progress = nullptr);

    // Where the blocks written from now on are reported; null: nowhere.
    void ReportTo(WriteProgress* progress) { this->progress = progress; }

    std::unique_ptr<common::ITpPrintDevice> CreatePrintDevice() override;
    bool IsIdle(common::ITpPrintDevice& printDevice) override;

    // The answer of the last IsIdle; false before the first.
    bool LastCheckWasIdle() const { return lastCheckIdle; }

private:
    WriteProgress* progress;
    bool lastCheckIdle = false;
};

// A network printer: TpNetworkDevice over a TCP connection to the route's address on the route's
// port (the device class alone knows port 9100 only).
class NetworkPrinter : public lcl::SystemNetworkDevice {
public:
    // A network route.
    explicit NetworkPrinter(const Route& route, WriteProgress* progress = nullptr);

    std::unique_ptr<common::ITpPrintDevice> CreatePrintDevice() override;

private:
    std::wstring address;
    std::uint16_t port;
    WriteProgress* progress;
};

// The transport of a route, opened: for a caller that runs the exchange's steps itself (the
// tool's doctor). Raises as the transport's constructor does.
std::unique_ptr<common::ITpPrintDevice> OpenTransport(const Route& route,
                                                      WriteProgress* progress = nullptr);

// The USB printer of a route. A network route raises FailureError NotSupported, naming
// `operation` ("the firmware version"): a network printer answers only status requests and print
// data.
UsbPrinter UsbPrinterOf(const Route& route, const std::string& operation,
                        WriteProgress* progress = nullptr);

// The raw 32-byte status record through the route's device, whatever the printer is doing. The
// exchange's errors pass as the device classes raise them.
std::vector<std::uint8_t> ReadStatus(const Route& route);

// Print data through the route's device, written from where it lies (a vector converts); false
// when the printer did not become idle (nothing was sent then).
bool SendPrintData(const Route& route, common::ByteView data, WriteProgress* progress = nullptr);

} // namespace quor::native
