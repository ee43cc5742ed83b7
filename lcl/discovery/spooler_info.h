#pragma once
// What the spooler knows about one print queue: its driver and its port. An unknown queue is an
// ordinary answer, not an error: both members stay empty and nothing is raised or logged. A
// spooler that cannot be asked is another matter: failure says how, failureText says it for
// people ("the CUPS scheduler at /run/cups/cups.sock did not answer within 10 s"), and the
// reporting function logs it as an error line.
//
// Windows asks its spooler: the driver and port names of the queue's level-2 information.
// Linux asks CUPS: the queue's printer-make-and-model and its device URI, which is the port of
// a CUPS queue (socket://HOST for a network printer, usb://... for a USB one), with one
// deadline for the whole question (lcl/discovery/printers_cups.h).
#include <string>
#include <vector>

namespace quor::native {

// Why the spooler gave no answer.
enum class SpoolerFailure {
    None,        // it answered, also when it knows no such queue
    Unreachable, // nothing answers where the settings point (the service is not running)
    NoAnswer,    // it took the question and did not answer in time
    Garbled,     // its answer was cut short or is not an answer
    Refused,     // it refused the question itself
};

class SpoolerInfo {
public:
    // An empty name leaves both members empty without asking the spooler. The name is never
    // null: the entry functions make a null name the empty one.
    explicit SpoolerInfo(const wchar_t* printerName);

    // Whether the queue prints through a USB port: on Windows a port name that holds "USB" (as
    // USB001 does; letter case matters), on Linux a device URI of the scheme usb.
    bool IsUsbPort() const;
    // Whether the spooler answered; false means failure and failureText tell why.
    bool Answered() const { return failure == SpoolerFailure::None; }

    std::wstring driverName;
    std::wstring portName;
    SpoolerFailure failure = SpoolerFailure::None;
    std::wstring failureText;

private:
    void QuerySpooler(const wchar_t* printerName);
};

// The print queues the spooler lists, or why it could not be asked.
struct PrintQueueList {
    std::vector<std::wstring> names; // in the spooler's order
    SpoolerFailure failure = SpoolerFailure::None;
    std::wstring failureText;

    bool Answered() const { return failure == SpoolerFailure::None; }
};

// Every print queue the spooler lists (on Windows the local queues and the connections, on
// Linux every CUPS queue). A failure is logged as an error line.
PrintQueueList ListSpoolerQueues();
// The names alone; empty when the spooler cannot be asked.
std::vector<std::wstring> ListPrintQueues();

} // namespace quor::native
