/*
 * Limits how many queue lookups each spooler has in flight and spares a spooler that is down.
 * Admit lets a lookup start, makes it wait, or answers it with the last failure; Ended takes the
 * outcome, sets the gate's state and says which waiting targets to ask or answer.
 */
#include "fleet/spooler_gates.h"

namespace quor::fleet {

std::wstring SpoolerGates::SpoolerOf(const std::wstring& queueName)
{
    if (queueName.rfind(L"\\\\", 0) != 0) {
        return {};
    }
    // `\\srv\Office` gives `\\srv`: the search starts at index 2, past the leading pair. Names
    // without that pair share the empty key, and so one gate.
    return queueName.substr(0, queueName.find(L'\\', 2));
}

SpoolerGates::Admission SpoolerGates::Admit(const std::wstring& spooler, std::size_t target,
                                            std::uint64_t poll, Clock::time_point now)
{
    Gate& gate = gates[spooler];
    if (gate.state == State::Down) {
        Admission admission{Admission::Kind::Answered, gate.lastFailure, false};
        // A probe goes out only when nothing is in flight and SilentPace has passed since the last
        // failure; its caller still gets the old failure at once.
        if (gate.inFlight == 0 && now - gate.failedAt >= SilentPace) {
            admission.probe = true;
            ++gate.inFlight;
        }
        return admission;
    }
    if (gate.inFlight < gate.AtOnce()) {
        ++gate.inFlight;
        return {};
    }
    gate.waiting.push_back({target, poll});
    return {Admission::Kind::Wait, {}, false};
}

bool SpoolerGates::Down(const std::wstring& spooler, native::Failure& failure) const
{
    const auto found = gates.find(spooler);
    if (found == gates.end() || found->second.state != State::Down) {
        return false;
    }
    failure = found->second.lastFailure;
    return true;
}

SpoolerGates::Release SpoolerGates::Ended(
    const std::wstring& spooler, const native::Failure& outcome, Clock::time_point now,
    const std::function<bool(std::size_t, std::uint64_t)>& stillWaiting)
{
    Gate& gate = gates[spooler];
    if (gate.inFlight > 0) {
        --gate.inFlight;
    }
    Release release;
    if (outcome.cause == native::Cause::SpoolerUnavailable) {
        gate.state = State::Down;
        gate.lastFailure = outcome;
        gate.failedAt = now;
        release.failure = outcome;
        for (const Waiting& waiting : gate.waiting) {
            if (stillWaiting(waiting.target, waiting.poll)) {
                release.answered.push_back(waiting.target);
            }
        }
        gate.waiting.clear();
        return release;
    }
    // Any other outcome is the spooler's answer, also "no such queue".
    gate.state = State::Answering;
    while (gate.inFlight < gate.AtOnce() && !gate.waiting.empty()) {
        const Waiting waiting = gate.waiting.front();
        gate.waiting.pop_front();
        if (stillWaiting(waiting.target, waiting.poll)) {
            release.ask.push_back(waiting.target);
            // The place is taken here on the target's behalf, so it needs no new Admit, only its
            // own Ended. Waiters that have given up take none.
            ++gate.inFlight;
        }
    }
    return release;
}

// Lookups in flight stay counted; their Ended is still due.
void SpoolerGates::DropWaiting()
{
    for (auto& [spooler, gate] : gates) {
        gate.waiting.clear();
    }
}

} // namespace quor::fleet
