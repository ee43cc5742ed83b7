/*
 * Answers one classified command at a time from a single PrinterState, giving the reply bytes and
 * a text for the trace. A written network configuration waits in a pending slot, and no timer
 * moves it on: a later write or a call to StateAt copies it into the state once its delay has
 * passed. A read of the configuration therefore goes through StateAt first. Both setters empty the
 * slot, so an older write cannot fall due on top of what they set.
 */
#include "sim/execution.h"

#include <algorithm>

namespace tp7xx::sim {
namespace {

template <std::size_t N>
Bytes Record(const std::array<std::uint8_t, N>& record)
{
    return Bytes(record.begin(), record.end());
}

// The prefix echoes the request, which the library must skip, not take as data.
template <std::size_t N>
Bytes WithPrefix(const Bytes& frame, const std::array<std::uint8_t, N>& record)
{
    Bytes reply(frame.begin(), frame.begin() + ReplyPrefixLength);
    reply.insert(reply.end(), record.begin(), record.end());
    return reply;
}

} // namespace

PrinterExecution::Outcome PrinterExecution::Execute(FrameKind kind, const Bytes& frame,
                                                    Clock::time_point now)
{
    switch (kind) {
    case FrameKind::Status:
        return {NextStatus(), "status request (argument " + std::to_string(frame[2]) + ")"};
    case FrameKind::EndOfExchange:
        return {{}, "end of exchange"};
    case FrameKind::ReadConfiguration:
        return {WithPrefix(frame, StateAt(now).networkConfiguration), "read network configuration"};
    case FrameKind::WriteConfiguration: {
        NetworkConfiguration record;
        // Classify names this kind once the frame has 67 bytes, and FrameParser asks after each
        // byte, so exactly 61 bytes are copied behind the six header bytes.
        std::copy(frame.begin() + 6, frame.end(), record.begin());
        // A second write before the first is in force replaces it and starts the delay again.
        pendingConfiguration = record;
        pendingSince = now;
        // With a delay of 0 the record is in force at once, as an elapsed time of 0 is not below
        // 0.
        ApplyDueConfiguration(now);
        return {{},
                "write network configuration (in force after " +
                    std::to_string(state.configurationDelayMs) + " ms)"};
    }
    case FrameKind::ReadPbb:
        return {WithPrefix(frame, state.pbbBlock), "read PBB configuration"};
    case FrameKind::FirmwareVersion:
        return {Record(state.firmwareVersion), "read firmware version"};
    case FrameKind::NfcTag:
        return {Record(state.nfcTag), "read NFC tag"};
    case FrameKind::Density:
        state.density = frame[2];
        return {{}, "set print density " + std::to_string(frame[2])};
    default:
        return {};
    }
}

PrinterState& PrinterExecution::StateAt(Clock::time_point now)
{
    ApplyDueConfiguration(now);
    return state;
}

void PrinterExecution::SetState(PrinterState replacement)
{
    state = std::move(replacement);
    pendingConfiguration.reset();
}

void PrinterExecution::SetNetworkConfiguration(const NetworkConfiguration& record)
{
    state.networkConfiguration = record;
    pendingConfiguration.reset();
}

// Each status request takes the front of the queue; the last queued record stays.
Bytes PrinterExecution::NextStatus()
{
    if (state.statusQueue.empty())
        return Record(state.status);
    // Copied, because pop_front and clear destroy the queued element.
    const StatusRecord record = state.statusQueue.front();
    if (state.statusQueue.size() > 1) {
        state.statusQueue.pop_front();
    } else {
        // The last record becomes the standing status: a queue of A, B answers A, B, B and so on.
        state.status = record;
        state.statusQueue.clear();
    }
    return Record(record);
}

void PrinterExecution::ApplyDueConfiguration(Clock::time_point now)
{
    if (!pendingConfiguration)
        return;
    // With a delay of 500 ms, a read 499 ms after the write still sees the old record and one at
    // 500 ms the new.
    if (now - pendingSince < std::chrono::milliseconds(state.configurationDelayMs))
        return;
    state.networkConfiguration = *pendingConfiguration;
    pendingConfiguration.reset();
}

} // namespace tp7xx::sim
