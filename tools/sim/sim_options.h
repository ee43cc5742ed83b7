#pragma once
// The simulated printer as the command line describes it.
#include "sim/printer_state.h"
#include "tools/sim/usb_stand_in.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tp7xx::sim::program {

struct SimOptions {
    std::string tcpAddress;
    std::uint16_t port = 9100;
    UsbStandInOptions usb;
    std::string state = "idle";
    std::optional<int> media;
    std::optional<int> battery;
    std::optional<std::string> tagText;
    std::optional<std::string> firmware;
    std::uint32_t configDelayMs = 0;
    std::vector<std::string> faults;
    bool trace = false;
    std::size_t exitAfter = 0; // 0: run until stopped
};

void AddOptions(CLI::App& app, SimOptions& options);
// Throws CLI::ValidationError for a fault text it does not know.
PrinterState BuildState(const SimOptions& options);
// "never-answer", "close-after=N", "slow=MS", "garbage", "short" into the faults.
void ApplyFault(const std::string& text, Faults& faults);

} // namespace tp7xx::sim::program
