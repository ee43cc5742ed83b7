#pragma once
// A fault of an exchange with a printer as a value: what went wrong, at which step, with the
// system's error number and how many bytes had moved. It is made where the fault is met (the
// TCP and USB transports, the exchange of the device classes, the fleet's event loop), travels
// in the error that is raised (Exception::GetFault()) or in the loop's result, and is turned
// into a result code, a cause and words in one place (route/failure.h). Nothing reads a fault
// back out of a message.
#include <cstdint>

namespace quor::common {

// Where in an exchange the fault was met.
enum class FaultStep : std::uint8_t {
    None,    // outside the transport's steps (the lock, the round, the record)
    Connect, // reaching the printer: the TCP connect, opening the USB device
    Send,    // the request going out
    Receive, // the reply coming in
};

enum class FaultKind : std::uint8_t {
    None,
    // The transport's steps.
    Refused,              // no connection: refused, unreachable, or the device would not open
    NotADevice,           // the USB path names no character device; nothing was opened
    InvalidAddress,       // no numeric address; nothing was dialled
    InvalidPort,          // port 0
    TimedOut,             // the step's bound (boundMs) ran out after `done` of `total` bytes
    ClosedByPrinter,      // the printer ended the connection after `done` of `total` bytes
    Reset,                // the printer reset the connection
    TookNoMoreBytes,      // a send took no byte after `done` of `total` bytes
    CutShort,             // a reply that had begun failed otherwise after `done` of `total`
    DescriptorLimit,      // no descriptor (or handle) was free for the call
    NoDescriptorCameFree, // none came free within boundMs for an exchange that waited for one
    HungUp,               // the USB device hung up
    NoProgress,           // a USB write took nothing
    SystemError,          // any other refusal of the system (systemError)
    // Beyond the transport.
    Busy,             // another holder kept the printer access lock
    PartialWrite,     // the transport took only `done` of a command's `total` bytes
    SystemRefused,    // the system refused a call of the library's own (an error of its kind)
    RoundTimeLimit,   // a fleet's round ended (after boundMs) before the printer's poll did
    NotAStatusRecord, // a whole reply that cannot be the printer's status record
    Internal,
};

struct Fault {
    FaultStep step = FaultStep::None;
    FaultKind kind = FaultKind::None;
    // errno on Linux, a Windows (Sockets) error code on Windows; 0 when the system gave none.
    std::int32_t systemError = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint32_t boundMs = 0;

    bool IsFault() const { return kind != FaultKind::None; }
};

inline bool operator==(const Fault& a, const Fault& b)
{
    return a.step == b.step && a.kind == b.kind && a.systemError == b.systemError &&
           a.done == b.done && a.total == b.total && a.boundMs == b.boundMs;
}
inline bool operator!=(const Fault& a, const Fault& b) { return !(a == b); }

// The fault a failed socket call's error number stands for at a step: a time-out (boundMs), a
// reset, the descriptor limit, a refused connect, or a system error of that number; `done` of
// `total` bytes had moved.
Fault SocketFault(FaultStep step, int error, std::uint64_t done = 0, std::uint64_t total = 0,
                  std::uint32_t boundMs = 0);

// A bound that ran out, with the socket layer's time-out error as its number.
Fault TimedOutFault(FaultStep step, std::uint64_t done, std::uint64_t total, std::uint32_t boundMs);

} // namespace quor::common
