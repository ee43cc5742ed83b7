/*
 * Maps a failure to one reason through two fixed tables, one for causes and one for result codes.
 * The cause decides whenever it is set, and the code is consulted only without one. Nothing is
 * stored, so the same failure gives the same reason.
 */
#include "tools/exporter/core/failure_reason.h"

namespace tp7xx::exporter {
namespace {

Reason ReasonOfCode(quor::native::ResultCode code)
{
    using quor::native::ResultCode;
    switch (code) {
    case ResultCode::NotFound:
        return Reason::NotFound;
    case ResultCode::Busy:
        return Reason::Busy;
    case ResultCode::Timeout:
        return Reason::Timeout;
    case ResultCode::Connection:
        return Reason::Refused;
    case ResultCode::Io:
        return Reason::Io;
    case ResultCode::NotReady:
        return Reason::NotReady;
    case ResultCode::NotAStatusRecord:
        return Reason::InvalidRecord;
    case ResultCode::AccessDenied:
        return Reason::AccessDenied;
    case ResultCode::SpoolerUnavailable:
        return Reason::Spooler;
    // Both mean that the request itself did not fit the printer or its queue, so they join the
    // causes grouped under Route below.
    case ResultCode::InvalidArgument:
    case ResultCode::NotSupported:
        return Reason::Route;
    default:
        return Reason::Other;
    }
}

Reason ReasonOfCause(quor::native::Cause cause)
{
    using quor::native::Cause;
    // The switch has no default, so a compiler that checks enum switches can point out a newly
    // added cause. Until it is listed, such a value falls through to Other.
    switch (cause) {
    case Cause::Refused:
        return Reason::Refused;
    case Cause::TimedOut:
        return Reason::Timeout;
    case Cause::Busy:
        return Reason::Busy;
    case Cause::UnknownQueue:
    case Cause::NoUsbPrinter:
    case Cause::DeviceMissing:
    case Cause::HostNotResolved:
        return Reason::NotFound;
    case Cause::AccessDenied:
        return Reason::AccessDenied;
    case Cause::QueueWithoutDriver:
    case Cause::QueueWithoutPort:
    case Cause::PortWithoutAddress:
    case Cause::UnsupportedPort:
    case Cause::InvalidAddress:
    case Cause::NotUsbQueue:
    case Cause::NetworkQueueOverUsb:
    case Cause::UsbQueueOverNetwork:
    case Cause::NotSupported:
        return Reason::Route;
    case Cause::SpoolerUnavailable:
        return Reason::Spooler;
    case Cause::NotAStatusRecord:
        return Reason::InvalidRecord;
    case Cause::NotReady:
        return Reason::NotReady;
    case Cause::ShortReply:
    case Cause::ConnectionClosed:
    case Cause::InputOutput:
        return Reason::Io;
    case Cause::DescriptorLimit:
    case Cause::None:
    case Cause::System:
    case Cause::Internal:
        break;
    }
    return Reason::Other;
}

} // namespace

Reason ReasonOf(const quor::native::Failure& failure)
{
    // A cause of System or Internal yields Other even if the code is more specific, for example
    // Busy: the code is not a second try after the cause.
    return failure.cause == quor::native::Cause::None ? ReasonOfCode(failure.code)
                                                      : ReasonOfCause(failure.cause);
}

} // namespace tp7xx::exporter
