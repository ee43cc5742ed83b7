#pragma once
// The result of one status poll: a status record, or the reason there is none. Reasons are a
// small fixed set, so that the series a monitoring system keeps per printer stay bounded; the
// text beside the reason is what the tool tells a person about the same fault.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::exporter {

enum class Reason : std::uint8_t {
    None,          // a status record came
    Refused,       // the connection was refused, or the device could not be opened
    Timeout,       // no answer within the library's bound
    Busy,          // another program held the printer's access lock
    NotFound,      // no such queue, no printer behind it, a missing device, an unknown name
    AccessDenied,  // the system refused access to the device
    Route,         // the queue or its port leads to no printer the library can reach
    Spooler,       // the spooler did not answer
    InvalidRecord, // an answer that is not a status record
    NotReady,      // the printer was not ready
    Io,            // a reply cut short, a closed connection, a transfer failed half way
    Other,         // anything else the library or the system raised
};

// Every reason a poll can fail with, in the order the metrics list them.
constexpr std::array<Reason, 11> FailureReasons{
    Reason::Refused,      Reason::Timeout, Reason::Busy,    Reason::NotFound,
    Reason::AccessDenied, Reason::Route,   Reason::Spooler, Reason::InvalidRecord,
    Reason::NotReady,     Reason::Io,      Reason::Other};

// "refused", "timeout", ...: the label value; "none" for Reason::None.
const char* ReasonLabel(Reason reason);
// Where `reason` stands in FailureReasons.
std::size_t ReasonIndex(Reason reason);

struct PollOutcome {
    Reason reason = Reason::None;
    std::string reasonText;           // for people, when the poll failed
    std::string hint;                 // what to try, where something fits
    std::vector<std::uint8_t> record; // the checked 32 bytes, when it did not
    // When the poll was due (the engine's clock), and how long it took from then to its result:
    // what a monitoring system waits for, the wait for the printer's lock included.
    std::chrono::steady_clock::time_point due{};
    std::chrono::nanoseconds duration{};
    std::chrono::system_clock::time_point finished{};

    bool Up() const { return reason == Reason::None; }
};

} // namespace tp7xx::exporter
