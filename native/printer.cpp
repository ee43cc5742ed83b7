#include "native/printer.h"

#include "common/exception.h"
#include "common/socket_layer.h"
#include "lcl/network_configuration.h"
#include "lcl/tp_commands.h"
#include "route/queue_route.h"
#include "route/route_device.h"

namespace quor::native {
namespace {

constexpr std::int32_t NoUsbPrinter = -1;

// What a result of 1 or 2 means for this record.
Failure OutcomeOf(std::int32_t result, const std::vector<std::uint8_t>& configuration)
{
    if (result == lcl::NetworkConfigurationNotWritten) {
        if (configuration.size() != lcl::commands::NetworkConfigurationLength) {
            return MakeFailure(ResultCode::InvalidArgument, Cause::None,
                               L"not written: the record is " +
                                   std::to_wstring(configuration.size()) + L" bytes long, not 61");
        }
        return MakeFailure(ResultCode::NotReady, Cause::NotReady,
                           L"not written: the printer is still printing");
    }
    if (result == lcl::NetworkConfigurationUnconfirmed) {
        return MakeFailure(ResultCode::Io, Cause::InputOutput,
                           L"written, but none of the 15 read-backs agreed");
    }
    return {};
}

} // namespace

Printer::Printer(const wchar_t* printerName, lcl::ISetupApi* setupApi)
    : printerName(printerName), spoolerInfo(this->printerName.c_str()), setupApi(setupApi)
{
    failure = QueueProblem(this->printerName, spoolerInfo);
    if (failure.code != ResultCode::Ok) {
        this->printerName.clear();
    }
}

template <class Result, class Operation>
Result Printer::Guarded(Result emptyResult, Operation&& operation)
{
    if (printerName.empty()) {
        return emptyResult;
    }
    // Every error of the library's own kind ends the operation with its empty result. It was
    // logged where it was raised; here it is only kept, for the caller that asks why.
    std::wstring devicePath;
    try {
        failure = {};
        return operation(devicePath);
    } catch (const FailureError& error) {
        failure = error.Get();
    } catch (const common::Exception& error) {
        failure = FailureOf(error, devicePath);
    }
    return emptyResult;
}

std::vector<std::uint8_t> Printer::GetStatus(bool isNetworked, bool /*hasRollSwitching*/)
{
    return Guarded(std::vector<std::uint8_t>(), [&](std::wstring& devicePath) {
        // The resolution and the transport each start the socket library and clean it up
        // again; in a host that holds no start-up of its own, every cleanup tears the library
        // down and the next start-up builds it anew. One start-up held across the call makes the
        // inner ones count only.
        common::sockets::SocketLibrary socketLibrary;
        if (isNetworked) {
            socketLibrary.Start();
        }
        const Route route =
            RouteQueue(printerName, spoolerInfo,
                       isNetworked ? RouteChoice::Network : RouteChoice::Usb, setupApi);
        devicePath = route.printer.usbPrintDevicePath;
        return ReadStatus(route);
    });
}

std::vector<std::uint8_t> Printer::GetEthernetConfiguration()
{
    return Guarded(std::vector<std::uint8_t>(), [&](std::wstring& devicePath) {
        const Route route =
            RouteQueue(printerName, spoolerInfo, RouteChoice::UsbPortOnly, setupApi);
        devicePath = route.printer.usbPrintDevicePath;
        UsbPrinter device(route.printer);
        std::vector<std::uint8_t> record = device.GetNetworkConfiguration();
        if (record.empty()) {
            failure = MakeFailure(ResultCode::NotReady, Cause::NotReady,
                                  L"the printer is still printing; nothing was asked");
        }
        return record;
    });
}

std::int32_t Printer::SetEthernetConfiguration(std::vector<std::uint8_t> configuration,
                                               const lcl::ReadBackObserver& observer)
{
    return Guarded(NoUsbPrinter, [&](std::wstring& devicePath) {
        const Route route =
            RouteQueue(printerName, spoolerInfo, RouteChoice::UsbPortOnly, setupApi);
        devicePath = route.printer.usbPrintDevicePath;
        UsbPrinter device(route.printer);
        const std::int32_t result =
            lcl::ApplyNetworkConfiguration(device, configuration, lcl::SleepFor, observer);
        failure = OutcomeOf(result, configuration);
        return result;
    });
}

} // namespace quor::native
