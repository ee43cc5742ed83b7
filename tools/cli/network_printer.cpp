/*
 * Builds a network device from a route or from host text, with print connections going to the
 * route's own port.
 */
#include "tools/cli/network_printer.h"

#include "tools/cli/targets.h"

namespace tp7xx::cli {

// The base class receives no port, so it is kept here for CreatePrintDevice.
NetworkPrinter::NetworkPrinter(const quor::native::Route& route)
    : NetworkDeviceBase(route.printer, route.address), address(route.address), port(route.port)
{
}

std::unique_ptr<quor::common::ITpPrintDevice> NetworkPrinter::CreatePrintDevice()
{
    return std::make_unique<quor::common::TcpPrintDevice>(address, port);
}

NetworkPrinter NetworkPrinterOf(const std::string& hostText)
{
    return NetworkPrinter(HostRouteOf(hostText));
}

} // namespace tp7xx::cli
