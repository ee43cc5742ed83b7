#include "native/printer.h"

#include "common/exception.h"
#include "common/socket_layer.h"
#include "lcl/discovery/printers.h"
#include "lcl/network_configuration.h"
#include "native/system_devices.h"
#include "net/network_info.h"

namespace quor::native {
namespace {

constexpr std::int32_t NoUsbPrinter = -1;

// Every error of the library's own kind ends the operation with its empty result. It was logged
// where it was raised; nothing more is said here.
template <class Result, class Operation>
Result Guarded(Result emptyResult, Operation&& operation)
{
    try {
        return operation();
    } catch (const common::Exception&) {
        return emptyResult;
    }
}

} // namespace

Printer::Printer(const wchar_t* printerName, lcl::ISetupApi* setupApi)
    : printerName(printerName), spoolerInfo(this->printerName.c_str()), setupApi(setupApi)
{
    if (spoolerInfo.driverName.empty() || spoolerInfo.portName.empty()) {
        this->printerName.clear();
    }
}

std::vector<std::uint8_t> Printer::GetStatus(bool isNetworked, bool /*hasRollSwitching*/)
{
    if (printerName.empty()) {
        return {};
    }
    return Guarded(std::vector<std::uint8_t>(),
                   [&] { return isNetworked ? GetNetworkStatus() : GetUsbStatus(); });
}

std::vector<std::uint8_t> Printer::GetEthernetConfiguration()
{
    if (printerName.empty()) {
        return {};
    }
    return Guarded(std::vector<std::uint8_t>(), [&]() -> std::vector<std::uint8_t> {
        if (!IsOnUsbPort()) {
            return {};
        }
        const auto match = FindConnectedPrinter();
        if (!match) {
            return {};
        }
        UsbDevice device(*match);
        return device.GetNetworkConfiguration();
    });
}

std::int32_t Printer::SetEthernetConfiguration(std::vector<std::uint8_t> configuration,
                                               const lcl::ReadBackObserver& observer)
{
    if (printerName.empty()) {
        return NoUsbPrinter;
    }
    return Guarded(NoUsbPrinter, [&]() -> std::int32_t {
        if (!IsOnUsbPort()) {
            return NoUsbPrinter;
        }
        const auto match = FindConnectedPrinter();
        if (!match) {
            return NoUsbPrinter;
        }
        UsbDevice device(*match);
        return lcl::ApplyNetworkConfiguration(device, configuration, lcl::SleepFor, observer);
    });
}

std::vector<std::uint8_t> Printer::GetUsbStatus() const
{
    const auto match = FindConnectedPrinter();
    if (!match) {
        return {};
    }
    UsbDevice device(*match);
    return device.GetStatus();
}

std::vector<std::uint8_t> Printer::GetNetworkStatus() const
{
    // The resolution and the transport each start the socket library and clean it up again; in a
    // host that holds no start-up of its own, every cleanup tears the library down and the next
    // start-up builds it anew. One start-up held across the call makes the inner ones count only.
    common::sockets::SocketLibrary socketLibrary;
    socketLibrary.Start();
    NetworkInfo networkInfo;
    const std::wstring address = networkInfo.GetIPAddress(spoolerInfo.portName.c_str(), 1);
    if (address.empty()) {
        return {};
    }
    NetworkDevice device(lcl::NetworkPrinterInfo(printerName), address);
    return device.GetStatus();
}

bool Printer::IsOnUsbPort() const { return spoolerInfo.IsUsbPort(); }

std::optional<lcl::DeviceInfo> Printer::FindConnectedPrinter() const
{
    return lcl::FindConnectedPrinter(printerName, setupApi);
}

} // namespace quor::native
