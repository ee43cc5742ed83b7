#pragma once
// The result of one status poll as the exporter keeps it: the engine's own result (the record,
// or the failure in the library's currency: code, cause, message), with a record that cannot be
// a status record folded into its failure (NotAStatusRecord, never an idle printer), and what
// the exporter adds: the reason in its few labels and the end on the system's clock. The words
// and the advice people read are made from the failure where they are shown.
#include "fleet/poll_result.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tp7xx::exporter {

enum class Reason : std::uint8_t {
    None,          // a status record came
    Refused,       // the connection was refused, or the device could not be opened
    Timeout,       // no answer within the library's bound (or the probe's)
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
    // Ok with the checked record, or the failure; `due` and `finished` on the engine's clock.
    quor::fleet::PollResult result;
    Reason reason = Reason::None;
    std::chrono::system_clock::time_point finished{}; // result.finished, for people and Prometheus

    bool Up() const { return reason == Reason::None; }
    std::vector<std::uint8_t> Record() const
    {
        return {result.record.begin(), result.record.end()};
    }
    // From the due time to the result: what a monitoring system waits for, the wait for the
    // printer's lock included.
    std::chrono::nanoseconds Duration() const { return result.finished - result.due; }
};

} // namespace tp7xx::exporter
