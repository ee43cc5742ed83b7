#pragma once
// A network printer named on the command line: the library's network device class, with a
// transport on the port the --host text names (9100 unless it says otherwise).
#include "lcl/lock/system_devices.h"
#include "route/queue_route.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tp7xx::cli {

using NetworkDeviceBase = quor::lcl::SystemNetworkDevice;

class NetworkPrinter : public NetworkDeviceBase {
public:
    // A network route: its numeric address, its port, and the printer its lock is named after.
    explicit NetworkPrinter(const quor::native::Route& route);

    std::unique_ptr<quor::common::ITpPrintDevice> CreatePrintDevice() override;

    const std::wstring& Address() const { return address; }
    std::uint16_t Port() const { return port; }

private:
    std::wstring address;
    std::uint16_t port;
};

// Parses and resolves a --host text: UsageError for an invalid one, native::FailureError
// (HostNotResolved) for a name that does not resolve.
NetworkPrinter NetworkPrinterOf(const std::string& hostText);

} // namespace tp7xx::cli
