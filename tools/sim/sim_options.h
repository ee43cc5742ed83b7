#pragma once
// The simulated printers as the command line describes them. Numbers are kept as the text given
// and read the one way both tools read them (decimal, or 0x hex; a leading zero is no octal
// marker), so that a number past its range is refused instead of wrapped or cut.
//
// The printer options before the first --at hold for every printer; each "--at ADDRESSES" that
// follows starts the options of the printers at those addresses, given on top of what held for
// them before.
#include "sim/printer_state.h"
#include "tools/sim/usb_stand_in.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tp7xx::sim::program {

// What one printer is and how it misbehaves.
struct PrinterOptions {
    std::string state = "idle";
    std::optional<std::string> media;
    std::optional<std::string> battery;
    std::optional<std::string> tagText;
    std::optional<std::string> firmware;
    std::string configDelayMs = "0";
    std::vector<std::string> faults;
};

// The options of some printers: "--at ADDRESSES" and what follows it, up to the next --at.
struct PrinterScope {
    std::string addresses;
    std::vector<std::string> arguments;
};

struct SimOptions {
    std::vector<std::string> tcp; // address lists as given
    std::string port = "9100";
    UsbStandInOptions usb;
    PrinterOptions printer; // for every printer
    std::vector<PrinterScope> scopes;
    bool trace = false;
    std::string exitAfter = "0"; // 0: run until stopped

    // The checked numbers; AddOptions has refused every text these could not read.
    std::uint16_t Port() const;
    std::size_t ExitAfter() const;
};

// One simulated printer: where it listens (empty: only the USB stand-in) and its state.
struct SimPrinter {
    std::string address;
    PrinterState state;
};

void AddOptions(CLI::App& app, SimOptions& options);
void AddPrinterOptions(CLI::App& app, PrinterOptions& options);
// Parses the command line: the part before the first --at into `app` (as CLI11 would, raising
// its errors), each --at part into options.scopes.
void ParseCommandLine(CLI::App& app, SimOptions& options, int argc, char** argv);
// Every printer with its state: one per --tcp address (127.0.0.1 when no channel is given), or
// one without an address when only the USB stand-in serves. Throws CLI::ValidationError for a
// fault text it does not know, a number out of its range, an --at address no --tcp names, or
// an --at part with something that is not a printer option.
std::vector<SimPrinter> BuildPrinters(const SimOptions& options);
// The state one set of printer options describes; throws CLI::ValidationError.
PrinterState BuildState(const PrinterOptions& options);
// "never-answer", "close-after=N", "slow=MS", "drip=MS", "reset", "garbage", "short" into the
// faults.
void ApplyFault(const std::string& text, Faults& faults);

} // namespace tp7xx::sim::program
