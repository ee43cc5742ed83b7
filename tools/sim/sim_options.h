#pragma once
// The simulated printer as the command line describes it. Numbers are kept as the text given
// and read the one way both tools read them (decimal, or 0x hex; a leading zero is no octal
// marker), so that a number past its range is refused instead of wrapped or cut.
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
    std::string port = "9100";
    UsbStandInOptions usb;
    std::string state = "idle";
    std::optional<std::string> media;
    std::optional<std::string> battery;
    std::optional<std::string> tagText;
    std::optional<std::string> firmware;
    std::string configDelayMs = "0";
    std::vector<std::string> faults;
    bool trace = false;
    std::string exitAfter = "0"; // 0: run until stopped

    // The checked numbers; AddOptions has refused every text these could not read.
    std::uint16_t Port() const;
    std::size_t ExitAfter() const;
};

void AddOptions(CLI::App& app, SimOptions& options);
// Throws CLI::ValidationError for a fault text it does not know or a number out of its range.
PrinterState BuildState(const SimOptions& options);
// "never-answer", "close-after=N", "slow=MS", "drip=MS", "reset", "garbage", "short" into the
// faults.
void ApplyFault(const std::string& text, Faults& faults);

} // namespace tp7xx::sim::program
