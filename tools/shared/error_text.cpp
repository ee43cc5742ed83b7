#include "tools/shared/error_text.h"

#include "common/fault_text.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "route/queue_route.h"
#include "tools/shared/wide_text.h"

namespace tp7xx::cli {
namespace {

using quor::native::Cause;
using quor::native::Failure;
using quor::native::ResultCode;

const char* const CheckThePrinter =
    "check that the printer is switched on and connected, and the address or device path";
const char* const RunVerbose = "run the command again with --verbose";

// The advice of each code where no cause says more.
Cause CauseOfCode(ResultCode code)
{
    switch (code) {
    case ResultCode::InvalidArgument:
        return Cause::InvalidAddress;
    case ResultCode::NotFound:
        return Cause::NoUsbPrinter;
    case ResultCode::Busy:
        return Cause::Busy;
    case ResultCode::Timeout:
        return Cause::TimedOut;
    case ResultCode::Connection:
        return Cause::Refused;
    case ResultCode::Io:
        return Cause::InputOutput;
    case ResultCode::NotReady:
        return Cause::NotReady;
    case ResultCode::NotSupported:
        return Cause::NotSupported;
    case ResultCode::NotAStatusRecord:
        return Cause::NotAStatusRecord;
    case ResultCode::AccessDenied:
        return Cause::AccessDenied;
    case ResultCode::SpoolerUnavailable:
        return Cause::SpoolerUnavailable;
    default:
        return Cause::Internal;
    }
}

std::string RouteHint(Cause cause)
{
    switch (cause) {
    case Cause::UnknownQueue:
        return "'tp7xx list --all' shows the print queues; copy the name exactly";
    case Cause::QueueWithoutDriver:
    case Cause::QueueWithoutPort:
        return "give the queue a driver and a port ('tp7xx list --all' shows what it has)";
    case Cause::SpoolerUnavailable:
        return SpoolerUnavailableHint();
    case Cause::PortWithoutAddress:
        return quor::common::WideToUtf8(quor::native::PortAddressHint());
    case Cause::UnsupportedPort:
        return "the library reaches a network printer at socket://HOST (port 9100) only: give "
               "the queue that device URI (lpadmin -p QUEUE -v socket://ADDRESS)";
    case Cause::InvalidAddress:
        return "write an IPv4 address as four decimal numbers (192.0.2.20), an IPv6 address in "
               "brackets, or give a host name";
    case Cause::HostNotResolved:
        return "check the name (DNS, the hosts file), or give the printer's IP address";
    case Cause::NotUsbQueue:
        return "use the queue of the printer's USB connection, or --device PATH ('tp7xx list' "
               "shows the USB printers and their queues)";
    case Cause::NoUsbPrinter:
    case Cause::DeviceMissing:
        return "plug the printer in and switch it on; 'tp7xx list' shows the connected USB "
               "printers and their queues";
    case Cause::NetworkQueueOverUsb:
        return "the queue's printer is on the network: add --network";
    case Cause::UsbQueueOverNetwork:
        return "the queue's printer is on USB: leave out --network";
    default:
        return {};
    }
}

std::string ExchangeHint(Cause cause)
{
    switch (cause) {
    case Cause::Busy:
        return "wait until the other program is done (a print job, a firmware update), then try "
               "again";
    case Cause::Refused:
        return CheckThePrinter;
    case Cause::AccessDenied:
        return AccessDeniedHint();
    case Cause::TimedOut:
        return "switch the printer off and on; if a firmware update was cut short, send it again";
    case Cause::ShortReply:
    case Cause::ConnectionClosed:
        return "check that the address or device is the printer's (port 9100), then switch the "
               "printer off and on";
    case Cause::NotAStatusRecord:
        return "something that is no TP7xx printer answered: check the address, port or device "
               "path";
    case Cause::NotReady:
        return "wait until the printer is idle, then try again";
    case Cause::NotSupported:
        return "do this over the printer's USB connection (its USB queue or --device PATH)";
    case Cause::InputOutput:
        return "check the cable or the network, and that the printer is on";
    case Cause::DescriptorLimit:
        return "raise the limit of open files (ulimit -n, LimitNOFILE= for a service), or poll "
               "fewer printers at once";
    case Cause::System:
    case Cause::Internal:
        return RunVerbose;
    default:
        return {};
    }
}

// The system's own reason for the call that failed, from the error number the fault carries:
// the USB transport's messages name the step that failed ("Unable to read data from UsbPrint
// device"), not the system's reason. A USB device that hung up or took nothing gave no number;
// the transport's words for what it saw stand in for it. A time-out's number is only the socket
// layer's stand-in for a bound that ran out, and a device path that names no printer's device
// was refused by the library itself: neither has a reason of the system's.
std::string SystemReason(const quor::common::Fault& fault)
{
    using quor::common::FaultKind;
    switch (fault.kind) {
    case FaultKind::HungUp:
    case FaultKind::NoProgress:
        return quor::common::WideToUtf8(quor::common::FaultText(fault));
    case FaultKind::TimedOut:
    case FaultKind::NoDescriptorCameFree:
    case FaultKind::RoundTimeLimit:
        return {};
    default:
        break;
    }
    if (fault.systemError == 0) {
        return {};
    }
    return quor::common::WideToUtf8(
        quor::common::Win32Error::GetWin32ErrorText(static_cast<std::uint32_t>(fault.systemError)));
}

// System texts end with a line break on Windows ("Connection refused.\r\n"); a reason is one
// line.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

} // namespace

ErrorText DescribeFailure(const Failure& failure)
{
    const Cause advised = failure.cause == Cause::None ? CauseOfCode(failure.code) : failure.cause;
    std::string hint = RouteHint(advised);
    if (hint.empty()) {
        hint = ExchangeHint(advised);
    }
    return {OneLine(failure.message), hint};
}

Failure WithSystemReason(Failure failure)
{
    failure.message = OneLine(failure.message);
    const std::string system = OneLine(SystemReason(failure.fault));
    if (!system.empty() && failure.message.find(system) == std::string::npos &&
        failure.cause != Cause::AccessDenied && failure.cause != Cause::DeviceMissing) {
        failure.message += " (" + system + ")";
    }
    return failure;
}

Failure FailureOfError(const quor::common::Exception& error, const std::string& usbDevicePath)
{
    return WithSystemReason(quor::native::FailureOf(error, Wide(usbDevicePath)));
}

} // namespace tp7xx::cli
