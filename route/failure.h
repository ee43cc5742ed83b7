#pragma once
// Why an operation gave no result, in one currency for every surface: the result code (the
// numbers of the C API's tp7xx_result), a message for people (UTF-8) and the cause, which tells
// apart the faults that share a code but not a remedy (an unknown queue and an unplugged printer
// are both "not found"). The queue route, the fleet engine, the C API, the host entry points'
// last failure and the tool all speak it, so one fault reads the same wherever it is met.
#include "common/fault.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quor::common {
class Exception;
}

namespace quor::native {

// The numbers are tp7xx_result's (native/export/tp7xx.h, which this floor does not see); the C
// API checks them against it at compile time (native/c_result.h).
enum class ResultCode : int {
    Ok = 0,
    InvalidArgument = -1,
    NotFound = -2,
    Busy = -3,
    Timeout = -4,
    Connection = -5,
    Io = -6,
    NotReady = -7,
    NotSupported = -8,
    OutOfMemory = -9,
    System = -10,
    Internal = -11,
    // A whole reply that cannot be a status record; given by those who decode it.
    NotAStatusRecord = -12,
    AccessDenied = -13,
    SpoolerUnavailable = -14,
};

enum class Cause {
    None,
    // The route to a queue's printer.
    UnknownQueue,        // the spooler knows no queue of that name
    QueueWithoutDriver,  // it knows the queue, but without a driver
    QueueWithoutPort,    // it knows the queue, but without a port
    SpoolerUnavailable,  // the spooler did not answer: whether the queue exists is not known
    PortWithoutAddress,  // the queue's port (device URI) has no usable address
    UnsupportedPort,     // another URI scheme, or a TCP port other than 9100
    InvalidAddress,      // a host text that is no address ("1.2.3", "999.1.1.1")
    HostNotResolved,     // a host name the name service does not know
    NotUsbQueue,         // a USB-only operation for a queue that is not on a USB port
    NoUsbPrinter,        // no connected supported USB printer serves the queue
    NetworkQueueOverUsb, // the same, for a queue whose port is a network one
    UsbQueueOverNetwork, // asked over the network, but the queue is on a USB port
    // The exchange with the printer.
    Busy,             // another program held the printer access lock for 5 s
    Refused,          // the connection was refused, or the device could not be opened
    DeviceMissing,    // the device path names nothing (unplugged, switched off)
    AccessDenied,     // the system refused access to the device
    TimedOut,         // no answer (or no room to write) in time
    ShortReply,       // an answer came, but fewer bytes than a reply has
    ConnectionClosed, // the printer closed the connection before it answered
    NotAStatusRecord, // a whole reply whose fields no table lists, or text that is not UTF-8
    NotReady,         // the printer was printing (or not idle); nothing was sent
    NotSupported,     // the operation is not offered over this route
    InputOutput,      // a transfer failed half way otherwise
    DescriptorLimit,  // the process (or the system) had no descriptor free for the call
    System,           // the operating system refused a call
    Internal,
};

struct Failure {
    Failure() = default;
    Failure(ResultCode code, Cause cause, std::string message, common::Fault fault = {})
        : code(code), cause(cause), message(std::move(message)), fault(fault)
    {
    }

    ResultCode code = ResultCode::Ok;
    Cause cause = Cause::None;
    std::string message; // what happened, for people: "cannot connect: Connection refused"
    // The fault it was made from (kind None for a failure of the route, which has its cause):
    // what moved, the system's error number.
    common::Fault fault;
};

// The message is turned into UTF-8.
Failure MakeFailure(ResultCode code, Cause cause, const std::wstring& message);

// A failure on its way up, as an exception of the standard library's kind: it is never one of
// the library's own errors, so that the handlers that turn those into empty results do not take
// it for one, and those that report it find its code and cause.
class FailureError : public std::runtime_error {
public:
    explicit FailureError(Failure failure);
    FailureError(ResultCode code, Cause cause, const std::wstring& message);

    const Failure& Get() const { return failure; }

private:
    Failure failure;
};

// The one table from a fault to its failure: the code, the cause, and the words, which are a
// lead for people ("cannot connect: ") and `said`, what the fault's error says (its message), on
// one line. Every surface that meets a fault (a single call's transport, the fleet's event loop)
// reports it through here.
Failure FailureOf(const common::Fault& fault, const std::wstring& said);
// The same with the words the TCP transport and the fleet's exchange give a fault
// (common::FaultText): for a fault met without an error.
Failure FailureOf(const common::Fault& fault);

// The fault an error of the library's own kind carries; for one raised without a fault, the
// fault its class stands for (a busy lock, a refused connection, a failed read or write, a
// command taken in part, a refusal of the system).
common::Fault FaultOf(const common::Exception& error);

// The failure an error of the library's own kind stands for, in words people act on. With the
// path of the USB print interface the exchange used, a device that could not be opened is looked
// at once more (without opening it) to tell a missing device and one the user may not open
// from other refusals.
Failure FailureOf(const common::Exception& error, const std::wstring& usbDevicePath = {});

// The message of a status record that came whole but cannot be the printer's, or an empty text
// when it can be one: "not a status record: the print state (byte 0, bits 0-2) holds 5, ...".
std::wstring StatusRecordProblem(const std::vector<std::uint8_t>& record);

} // namespace quor::native
