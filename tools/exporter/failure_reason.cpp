/*
 * Sorts a failure into one of the exporter's reasons. ReasonOf goes by the failure's cause when it
 * has one and by its error code otherwise, each through a plain switch that ends in Other for
 * whatever has no reason of its own.
 */
#include "tools/exporter/failure_reason.h"

namespace tp7xx::exporter {
namespace {

// Codes are coarser than causes: any connection error without a cause counts as Refused. An
// unlisted code becomes Other.
Reason ReasonOfCode(int code)
{
    switch (code) {
    case TP7XX_ERROR_NOT_FOUND:
        return Reason::NotFound;
    case TP7XX_ERROR_BUSY:
        return Reason::Busy;
    case TP7XX_ERROR_TIMEOUT:
        return Reason::Timeout;
    case TP7XX_ERROR_CONNECTION:
        return Reason::Refused;
    case TP7XX_ERROR_IO:
        return Reason::Io;
    case TP7XX_ERROR_NOT_READY:
        return Reason::NotReady;
    case TP7XX_ERROR_NOT_A_STATUS_RECORD:
        return Reason::InvalidRecord;
    case TP7XX_ERROR_ACCESS_DENIED:
        return Reason::AccessDenied;
    case TP7XX_ERROR_SPOOLER_UNAVAILABLE:
        return Reason::Spooler;
    case TP7XX_ERROR_INVALID_ARGUMENT:
    case TP7XX_ERROR_NOT_SUPPORTED:
        return Reason::Route;
    default:
        return Reason::Other;
    }
}

Reason ReasonOfCause(quor::native::Cause cause)
{
    using quor::native::Cause;
    // There is no default, so a compiler that warns about unhandled enum values can point out a
    // cause added later.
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
    // Here the queue, port or address offers no usable way to the printer, which is kept apart
    // from a printer that was not found.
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

// A connection error with the cause None gives Refused; the same code with the cause TimedOut
// gives Timeout.
Reason ReasonOf(const quor::native::Failure& failure)
{
    return failure.cause == quor::native::Cause::None ? ReasonOfCode(failure.code)
                                                      : ReasonOfCause(failure.cause);
}

} // namespace tp7xx::exporter
