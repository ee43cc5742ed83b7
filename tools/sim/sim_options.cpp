#include "tools/sim/sim_options.h"

#include <map>

namespace tp7xx::sim::program {
namespace {

const std::map<std::string, PrintState> PrintStates = {
    {"idle", PrintState::Idle},   {"printing", PrintState::Printing},
    {"error", PrintState::Error}, {"cancel", PrintState::Cancel},
    {"busy", PrintState::Busy},
};

unsigned long Number(const std::string& fault, const std::string& digits)
{
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        throw CLI::ValidationError("--fault", "'" + fault + "' needs a number");
    return std::stoul(digits);
}

} // namespace

void AddOptions(CLI::App& app, SimOptions& options)
{
    app.add_option("--tcp", options.tcpAddress,
                   "Numeric address to serve TCP on (127.0.0.1 when no channel is given)");
    app.add_option("--port", options.port, "TCP port")->capture_default_str();
    AddUsbStandInOptions(app, options.usb);
    app.add_option("--state", options.state, "Print state")
        ->check(CLI::IsMember({"idle", "printing", "error", "cancel", "busy"}))
        ->capture_default_str();
    app.add_option("--media", options.media, "Media state code (status byte 10)")
        ->check(CLI::Range(0, 10));
    app.add_option("--battery", options.battery, "Battery state code (status byte 30, bits 0-2)")
        ->check(CLI::Range(0, 7));
    app.add_option("--tag-text", options.tagText, "NFC tag text (at most 11 bytes)");
    app.add_option("--firmware", options.firmware, "Firmware version text (at most 16 bytes)");
    app.add_option("--config-delay", options.configDelayMs,
                   "Milliseconds before a written network configuration takes effect");
    app.add_option("--fault", options.faults,
                   "never-answer | close-after=N | slow=MS | garbage | short");
    app.add_flag("--trace", options.trace, "Print every frame received and the reply length");
    app.add_option("--exit-after", options.exitAfter, "Stop after this many exchanges");
}

void ApplyFault(const std::string& text, Faults& faults)
{
    auto value = [&](const char* prefix) { return text.substr(std::string(prefix).size()); };
    if (text == "never-answer")
        faults.neverAnswer = true;
    else if (text == "garbage")
        faults.garbage = true;
    else if (text == "short")
        faults.shortReply = true;
    else if (text.rfind("close-after=", 0) == 0)
        faults.closeAfterReplyBytes = Number(text, value("close-after="));
    else if (text.rfind("slow=", 0) == 0)
        faults.replyDelayMs = static_cast<std::uint32_t>(Number(text, value("slow=")));
    else
        throw CLI::ValidationError("--fault", "unknown fault '" + text + "'");
}

PrinterState BuildState(const SimOptions& options)
{
    PrinterState state = PrinterState::Default();
    state.SetPrintState(PrintStates.at(options.state));
    if (options.media)
        state.SetMedia(static_cast<std::uint8_t>(*options.media));
    if (options.battery)
        state.SetBattery(static_cast<std::uint8_t>(*options.battery));
    if (options.tagText)
        state.SetTagText(*options.tagText);
    if (options.firmware)
        state.SetFirmwareText(*options.firmware);
    state.configurationDelayMs = options.configDelayMs;
    for (const auto& fault : options.faults)
        ApplyFault(fault, state.faults);
    return state;
}

} // namespace tp7xx::sim::program
