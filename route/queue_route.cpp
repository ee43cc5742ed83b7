/*
 * Finds the way from a print queue's name to its printer and describes it as a Route. RouteQueue
 * first makes sure the spooler's answer is usable, then lets the RouteChoice send it one of two
 * ways: over USB, by searching the connected printers for the queue, or over the network, by
 * reading the port's address setting and resolving it. A step that finds nothing throws
 * FailureError with its own code and cause, so a Route that is returned is complete. The steps can
 * also be called one by one, in that same order.
 */
#include "route/queue_route.h"

#include "common/quoted_input.h"
#include "lcl/discovery/printers.h"
#include "net/network_info.h"

namespace quor::native {
namespace {

std::wstring Quoted(const std::wstring& text) { return common::QuotedInput(text); }

// Being noreturn, it can end a function that has a result, as in ConnectedPrinterOfQueue, without
// a return after it.
[[noreturn]] void Fail(ResultCode code, Cause cause, const std::wstring& message)
{
    throw FailureError(code, cause, message);
}

Route UsbRoute(const std::wstring& queueName, const SpoolerInfo& spooler, lcl::ISetupApi* setupApi)
{
    return UsbRouteTo(ConnectedPrinterOfQueue(queueName, spooler, setupApi));
}

// The setting is checked before anything is resolved, so a port without a usable address fails
// with its own cause and the resolver is not asked.
Route NetworkRoute(const std::wstring& queueName, const SpoolerInfo& spooler)
{
    const PortAddressSetting setting = PortAddressOfQueue(queueName, spooler);
    return NetworkRouteTo(queueName, ResolvePortAddress(queueName, spooler, setting));
}

} // namespace

Failure QueueProblem(const std::wstring& queueName, const SpoolerInfo& spooler)
{
    if (queueName.empty()) {
        return {ResultCode::InvalidArgument, Cause::UnknownQueue, "no queue name was given"};
    }
    // A spooler that did not answer says nothing about the queue: never an unknown queue.
    if (!spooler.Answered()) {
        return MakeFailure(ResultCode::SpoolerUnavailable, Cause::SpoolerUnavailable,
                           spooler.failureText);
    }
    // A lambda, so that the text is put together only for the two failures that use it.
    const auto known = [&] { return SpoolerName() + L" knows the queue " + Quoted(queueName); };
    // Both fields empty is how an unknown queue shows. This test must come before the two single
    // ones, or an unknown queue would be reported as one without a driver.
    if (spooler.driverName.empty() && spooler.portName.empty()) {
        return MakeFailure(ResultCode::NotFound, Cause::UnknownQueue,
                           SpoolerName() + L" knows no print queue " + Quoted(queueName));
    }
    if (spooler.driverName.empty()) {
        return MakeFailure(ResultCode::NotFound, Cause::QueueWithoutDriver,
                           known() + L", but it has no driver");
    }
    if (spooler.portName.empty()) {
        return MakeFailure(ResultCode::NotFound, Cause::QueueWithoutPort,
                           known() + L", but it has no port");
    }
    // A default Failure has the code Ok, which is what callers compare with.
    return {};
}

SpoolerInfo LookUpQueue(const std::wstring& queueName)
{
    SpoolerInfo spooler(queueName.c_str());
    const Failure problem = QueueProblem(queueName, spooler);
    if (problem.code != ResultCode::Ok) {
        throw FailureError(problem);
    }
    return spooler;
}

lcl::DeviceInfo ConnectedPrinterOfQueue(const std::wstring& queueName, const SpoolerInfo& spooler,
                                        lcl::ISetupApi* setupApi)
{
    // The search goes by queue name alone. The spooler's port is looked at only after it fails, to
    // choose between the two causes, so a printer that is found is returned whatever the port is
    // called.
    if (auto printer = lcl::FindConnectedPrinter(queueName, setupApi)) {
        return std::move(*printer);
    }
    const std::wstring none =
        L"no connected supported USB printer serves the queue " + Quoted(queueName);
    if (!spooler.IsUsbPort()) {
        Fail(ResultCode::NotFound, Cause::NetworkQueueOverUsb,
             none + L" (its port " + Quoted(spooler.portName) + L" is not a USB port)");
    }
    Fail(ResultCode::NotFound, Cause::NoUsbPrinter, none);
}

PortAddressSetting PortAddressOfQueue(const std::wstring& queueName, const SpoolerInfo& spooler)
{
    const auto noPrinter = [&] {
        return L"the queue " + Quoted(queueName) + L" leads to no network printer: ";
    };
    // The port's own settings come first: a Standard TCP/IP port may well have "USB" in its name
    // (USB_IP_...), and its printer is on the network all the same.
    PortAddressSetting setting = ReadPortAddress(spooler.portName);
    if (setting.host.empty()) {
        if (spooler.IsUsbPort()) {
            Fail(ResultCode::NotFound, Cause::UsbQueueOverNetwork,
                 noPrinter() + L"its port " + Quoted(spooler.portName) + L" is a USB port");
        }
        // A port whose address is of a kind that cannot be used gives NotSupported; one that
        // simply has none gives NotFound. The setting's own problem text completes either message.
        if (setting.unsupported) {
            Fail(ResultCode::NotSupported, Cause::UnsupportedPort, noPrinter() + setting.problem);
        }
        Fail(ResultCode::NotFound, Cause::PortWithoutAddress, noPrinter() + setting.problem);
    }
    if (IsRefusedIPv4Text(setting.host)) {
        Fail(ResultCode::NotFound, Cause::InvalidAddress,
             noPrinter() + L"its port's address " + RefusedIPv4Reason(setting.host));
    }
    return setting;
}

// The address setting is asked before the name: a port called USB_IP_1 with a host in its settings
// gives Network, and the same name without a host gives Usb if the spooler info counts it as a USB
// port.
Route::Kind KindOfPort(const SpoolerInfo& spooler)
{
    if (!ReadPortAddress(spooler.portName).host.empty()) {
        return Route::Kind::Network;
    }
    return spooler.IsUsbPort() ? Route::Kind::Usb : Route::Kind::Network;
}

std::wstring ResolvePortAddress(const std::wstring& queueName, const SpoolerInfo& spooler,
                                const PortAddressSetting& setting)
{
    // The host's own status call resolves the port exactly so; asking it keeps the two the same.
    NetworkInfo networkInfo;
    // The lookup starts from the port name, not from the setting already read; setting.host serves
    // only the error message.
    std::wstring address = networkInfo.GetIPAddress(spooler.portName.c_str(), 1);
    if (address.empty()) {
        Fail(ResultCode::NotFound, Cause::HostNotResolved,
             L"the host " + Quoted(setting.host) + L" of the queue " + Quoted(queueName) +
                 L" does not resolve to an address");
    }
    return address;
}

// The address stays empty and the port is a mere default: a USB route is driven by the device path
// inside printer.
Route UsbRouteTo(lcl::DeviceInfo printer)
{
    return {Route::Kind::Usb, std::move(printer), std::wstring(), DefaultPrinterPort};
}

// The address must already be resolved, as it is stored unchecked. The port is fixed to the
// default here; a route on another port has to be made elsewhere.
Route NetworkRouteTo(const std::wstring& queueName, std::wstring address)
{
    return {Route::Kind::Network, lcl::NetworkPrinterInfo(queueName), std::move(address),
            DefaultPrinterPort};
}

Route RouteQueue(const std::wstring& queueName, RouteChoice choice, lcl::ISetupApi* setupApi)
{
    return RouteQueue(queueName, LookUpQueue(queueName), choice, setupApi);
}

Route RouteQueue(const std::wstring& queueName, const SpoolerInfo& spooler, RouteChoice choice,
                 lcl::ISetupApi* setupApi)
{
    // The caller may have built the spooler's answer itself, so it is checked here even though
    // LookUpQueue has checked its own.
    const Failure problem = QueueProblem(queueName, spooler);
    if (problem.code != ResultCode::Ok) {
        throw FailureError(problem);
    }
    switch (choice) {
    case RouteChoice::Usb:
        return UsbRoute(queueName, spooler, setupApi);
    case RouteChoice::Network:
        return NetworkRoute(queueName, spooler);
    case RouteChoice::UsbPortOnly:
        // Refused before the search, so a queue on another port fails even if a connected USB
        // printer carries its name. RouteChoice::Usb would accept that printer.
        if (!spooler.IsUsbPort()) {
            Fail(ResultCode::NotSupported, Cause::NotUsbQueue,
                 L"the queue " + Quoted(queueName) + L" is not on a USB port (its port is " +
                     Quoted(spooler.portName) +
                     L"); the network configuration is read and written over USB only");
        }
        return UsbRoute(queueName, spooler, setupApi);
    case RouteChoice::ByPort:
    // A value outside the enum is treated as ByPort.
    default:
        return KindOfPort(spooler) == Route::Kind::Usb ? UsbRoute(queueName, spooler, setupApi)
                                                       : NetworkRoute(queueName, spooler);
    }
}

} // namespace quor::native
