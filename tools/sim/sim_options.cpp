#include "tools/sim/sim_options.h"

#include "tools/shared/number_text.h"

#include <cstdint>
#include <limits>
#include <map>

namespace tp7xx::sim::program {
namespace {

const std::map<std::string, PrintState> PrintStates = {
    {"idle", PrintState::Idle},   {"printing", PrintState::Printing},
    {"error", PrintState::Error}, {"cancel", PrintState::Cancel},
    {"busy", PrintState::Busy},
};

// The one way both tools read numbers; a number past its range is refused, never wrapped.
std::uint64_t Number(const std::string& what, const std::string& text, std::uint64_t maximum)
{
    std::string reason;
    const auto value = tp7xx::tools::NumberText::Parse(text, what, 0, maximum, reason);
    if (!value)
        throw CLI::ValidationError(reason);
    return *value;
}

// A CLI11 check for an option kept as text, so that "-1" and "4294967296" are told apart from
// "ten" and nothing is wrapped on the way in.
CLI::Validator NumberUpTo(const std::string& what, std::uint64_t maximum)
{
    return CLI::Validator(
        [what, maximum](std::string& text) {
            std::string reason;
            return tp7xx::tools::NumberText::Parse(text, what, 0, maximum, reason) ? std::string()
                                                                                   : reason;
        },
        "0-" + std::to_string(maximum));
}

} // namespace

void AddOptions(CLI::App& app, SimOptions& options)
{
    app.add_option("--tcp", options.tcpAddress,
                   "Numeric address to serve TCP on (127.0.0.1 when no channel is given)");
    app.add_option("--port", options.port, "TCP port (9100)")
        ->check(NumberUpTo("--port", std::numeric_limits<std::uint16_t>::max()));
    AddUsbStandInOptions(app, options.usb);
    app.add_option("--state", options.state, "Print state")
        ->check(CLI::IsMember({"idle", "printing", "error", "cancel", "busy"}))
        ->capture_default_str();
    app.add_option("--media", options.media, "Media state code (status byte 10)")
        ->check(NumberUpTo("--media", 10));
    app.add_option("--battery", options.battery, "Battery state code (status byte 30, bits 0-2)")
        ->check(NumberUpTo("--battery", 7));
    app.add_option("--tag-text", options.tagText, "NFC tag text (at most 11 bytes)");
    app.add_option("--firmware", options.firmware, "Firmware version text (at most 16 bytes)");
    app.add_option("--config-delay", options.configDelayMs,
                   "Milliseconds before a written network configuration takes effect")
        ->check(NumberUpTo("--config-delay", std::numeric_limits<std::uint32_t>::max()));
    app.add_option("--fault", options.faults,
                   "never-answer | close-after=N | slow=MS | drip=MS | reset | garbage | short");
    app.add_flag("--trace", options.trace, "Print every frame received and the reply length");
    app.add_option("--exit-after", options.exitAfter, "Stop after this many exchanges")
        ->check(NumberUpTo("--exit-after", std::numeric_limits<std::uint32_t>::max()));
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
        faults.closeAfterReplyBytes =
            static_cast<std::size_t>(Number("--fault close-after", value("close-after="),
                                            std::numeric_limits<std::uint32_t>::max()));
    else if (text.rfind("slow=", 0) == 0)
        faults.replyDelayMs = static_cast<std::uint32_t>(
            Number("--fault slow", value("slow="), std::numeric_limits<std::uint32_t>::max()));
    else if (text.rfind("drip=", 0) == 0)
        faults.dripIntervalMs = static_cast<std::uint32_t>(
            Number("--fault drip", value("drip="), std::numeric_limits<std::uint32_t>::max()));
    else if (text == "reset")
        faults.reset = true;
    else
        throw CLI::ValidationError("--fault", "unknown fault '" + text + "'");
}

std::uint16_t SimOptions::Port() const
{
    return static_cast<std::uint16_t>(
        Number("--port", port, std::numeric_limits<std::uint16_t>::max()));
}

std::size_t SimOptions::ExitAfter() const
{
    return static_cast<std::size_t>(
        Number("--exit-after", exitAfter, std::numeric_limits<std::uint32_t>::max()));
}

PrinterState BuildState(const SimOptions& options)
{
    PrinterState state = PrinterState::Default();
    state.SetPrintState(PrintStates.at(options.state));
    if (options.media)
        state.SetMedia(static_cast<std::uint8_t>(Number("--media", *options.media, 10)));
    if (options.battery)
        state.SetBattery(static_cast<std::uint8_t>(Number("--battery", *options.battery, 7)));
    if (options.tagText)
        state.SetTagText(*options.tagText);
    if (options.firmware)
        state.SetFirmwareText(*options.firmware);
    state.configurationDelayMs = static_cast<std::uint32_t>(
        Number("--config-delay", options.configDelayMs, std::numeric_limits<std::uint32_t>::max()));
    for (const auto& fault : options.faults)
        ApplyFault(fault, state.faults);
    return state;
}

} // namespace tp7xx::sim::program
