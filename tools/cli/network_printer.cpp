#include "tools/cli/network_printer.h"

#include "tools/cli/targets.h"

namespace tp7xx::cli {

NetworkPrinter::NetworkPrinter(const std::string& hostText, std::wstring address,
                               std::uint16_t port)
    : NetworkDeviceBase(DirectNetworkPrinter(hostText), address), address(std::move(address)),
      port(port)
{
}

std::unique_ptr<quor::common::ITpPrintDevice> NetworkPrinter::CreatePrintDevice()
{
    return std::make_unique<quor::common::TcpPrintDevice>(address, port);
}

NetworkPrinter NetworkPrinterOf(const std::string& hostText)
{
    const quor::PrinterAddress parsed = ParseHost(hostText);
    return NetworkPrinter(hostText, ResolveHost(parsed, hostText), parsed.port);
}

} // namespace tp7xx::cli
