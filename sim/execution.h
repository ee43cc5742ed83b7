#pragma once
// What the printer does with each complete command: answers from its state and takes settings
// in. A written network configuration takes effect only after the state's configuration delay.
#include "sim/frames.h"
#include "sim/printer_state.h"

#include <chrono>
#include <optional>
#include <string>

namespace tp7xx::sim {

using Clock = std::chrono::steady_clock;

class PrinterExecution {
public:
    struct Outcome {
        Bytes reply;         // before faults
        std::string meaning; // for the trace, e.g. "status request (argument 1)"
    };

    explicit PrinterExecution(PrinterState state) : state(std::move(state)) {}

    // `kind` is a command FrameParser hands on (not a firmware header).
    Outcome Execute(FrameKind kind, const Bytes& frame, Clock::time_point now);

    // The state as a read-back at `now` sees it.
    PrinterState& StateAt(Clock::time_point now);
    PrinterState& State() { return state; }
    // Replaces the state; a written configuration not yet in force is dropped.
    void SetState(PrinterState replacement);
    void SetNetworkConfiguration(const NetworkConfiguration& record);

private:
    Bytes NextStatus();
    void ApplyDueConfiguration(Clock::time_point now);

    PrinterState state;
    std::optional<NetworkConfiguration> pendingConfiguration;
    Clock::time_point pendingSince;
};

} // namespace tp7xx::sim
