/*
 * Turns the command line into printers in two stages. ParseCommandLine cuts the arguments at each
 * --at, parses those before the first into SimOptions and stores the rest unparsed. BuildPrinters
 * later expands the addresses, gives each printer a copy of the common options, applies the stored
 * parts in order and has BuildState make the states. AddPrinterOptions declares the printer
 * options for both the main command line and the --at parts, so the two accept the same set.
 * Numeric options stay text until they are used; Number then reads them with the limits their
 * checks had.
 */
#include "tools/sim/sim_options.h"

#include "tools/shared/number_text.h"
#include "tools/sim/address_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

namespace tp7xx::sim::program {
namespace {

constexpr const char* AtOption = "--at";

// The keys are the names that the --state check in AddPrinterOptions admits; a name added to one
// has to be added to the other.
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
            // To CLI11 an empty string means the value passed, and any other text is the error
            // message.
            std::string reason;
            return tp7xx::tools::NumberText::Parse(text, what, 0, maximum, reason) ? std::string()
                                                                                   : reason;
        },
        "0-" + std::to_string(maximum));
}

// Applies one --at part's options on top of what held for a printer before.
class ScopeParser {
public:
    // The options are bound once, to `target`, and Apply refills it for each printer. `scope` is
    // only referenced and must outlive the parser.
    explicit ScopeParser(const PrinterScope& scope) : scope(scope), app("tp7xx-sim --at")
    {
        AddPrinterOptions(app, target);
    }

    PrinterOptions Apply(const PrinterOptions& before)
    {
        // CLI11 writes only the options that are given, so the others keep what held before. A
        // given --fault replaces the whole list: "slow=5" before and "--fault reset" here leave
        // just "reset".
        target = before;
        // CLI11 takes its arguments last first.
        std::vector<std::string> arguments(scope.arguments.rbegin(), scope.arguments.rend());
        try {
            app.parse(arguments);
        } catch (const CLI::ParseError& error) {
            // Raised again with the addresses in front, so the message tells which --at part it is
            // about. CLI11's call for help is a ParseError as well, so --help inside a part also
            // ends here.
            throw CLI::ValidationError(std::string(AtOption) + " " + scope.addresses, error.what());
        }
        return target;
    }

private:
    const PrinterScope& scope;
    CLI::App app;
    PrinterOptions target;
};

} // namespace

void AddPrinterOptions(CLI::App& app, PrinterOptions& options)
{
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
    // The texts have no check here; ApplyFault refuses an unknown one when BuildState runs.
    app.add_option("--fault", options.faults,
                   "never-answer | close-after=N | slow=MS | drip=MS | reset | garbage | short "
                   "(repeatable; after --at it replaces the faults that held before)");
}

void AddOptions(CLI::App& app, SimOptions& options)
{
    // Each --tcp takes exactly one value, so it does not swallow the argument after it, while
    // TakeAll gathers the values of repeated ones.
    app.add_option("--tcp", options.tcp,
                   "Numeric addresses to serve a printer on each, comma-separated, and IPv4 "
                   "ranges FIRST-LAST; repeatable (127.0.0.1 when no channel is given)")
        ->type_name("ADDRESSES")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--port", options.port, "TCP port of every printer (9100)")
        ->check(NumberUpTo("--port", std::numeric_limits<std::uint16_t>::max()));
    AddUsbStandInOptions(app, options.usb);
    AddPrinterOptions(app, options.printer);
    // Taken apart before CLI11 sees the command line (ParseCommandLine); declared here for the
    // help text.
    app.add_option(AtOption,
                   "The printer options after it, up to the next --at, are those of the "
                   "printers at these --tcp addresses (written as for --tcp), on top of what "
                   "held for them before; repeatable")
        ->type_name("ADDRESSES");
    app.add_flag("--trace", options.trace, "Print every frame received and the reply length");
    app.add_option("--exit-after", options.exitAfter,
                   "Stop after this many exchanges, of all printers together")
        ->check(NumberUpTo("--exit-after", std::numeric_limits<std::uint32_t>::max()));
}

void ParseCommandLine(CLI::App& app, SimOptions& options, int argc, char** argv)
{
    std::vector<std::string> global;
    std::vector<PrinterScope> scopes;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Both spellings that CLI11 would accept are recognised: "--at X" and "--at=X".
        const std::string inline_prefix = std::string(AtOption) + "=";
        if (argument == AtOption) {
            if (i + 1 == argc)
                throw CLI::ArgumentMismatch(AtOption, 1, 0);
            scopes.push_back({argv[++i], {}});
        } else if (argument.rfind(inline_prefix, 0) == 0) {
            scopes.push_back({argument.substr(inline_prefix.size()), {}});
        } else if (scopes.empty()) {
            global.push_back(argument);
        } else {
            // Kept unparsed until BuildPrinters. A --tcp or --port after an --at lands here too
            // and is refused there, since ScopeParser declares only the printer options.
            scopes.back().arguments.push_back(argument);
        }
    }
    // Reversed for the same reason as in ScopeParser::Apply. If the parse throws, for an error or
    // for --help, options.scopes is left untouched.
    std::reverse(global.begin(), global.end());
    app.parse(global);
    options.scopes = std::move(scopes);
}

// Each call sets one field and leaves the others alone, so several faults hold together; of two
// with the same name the later one wins.
void ApplyFault(const std::string& text, Faults& faults)
{
    // The text behind the prefix: "slow=250" with "slow=" gives "250".
    auto value = [&](const char* prefix) { return text.substr(std::string(prefix).size()); };
    constexpr std::uint64_t MaxMs = std::numeric_limits<std::uint32_t>::max();
    if (text == "never-answer")
        faults.neverAnswer = true;
    else if (text == "garbage")
        faults.garbage = true;
    else if (text == "short")
        faults.shortReply = true;
    else if (text == "reset")
        faults.reset = true;
    else if (text.rfind("close-after=", 0) == 0)
        faults.closeAfterReplyBytes =
            static_cast<std::size_t>(Number("--fault close-after", value("close-after="), MaxMs));
    else if (text.rfind("slow=", 0) == 0)
        faults.replyDelayMs =
            static_cast<std::uint32_t>(Number("--fault slow", value("slow="), MaxMs));
    else if (text.rfind("drip=", 0) == 0)
        faults.dripIntervalMs =
            static_cast<std::uint32_t>(Number("--fault drip", value("drip="), MaxMs));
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

PrinterState BuildState(const PrinterOptions& options)
{
    PrinterState state = PrinterState::Default();
    // at() throws std::out_of_range for a name outside the map, not a CLI error, so this relies on
    // the check made when --state was parsed.
    state.SetPrintState(PrintStates.at(options.state));
    // An option that was not given leaves what PrinterState::Default() set.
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

std::vector<SimPrinter> BuildPrinters(const SimOptions& options)
{
    std::vector<std::string> addresses = ExpandAddresses("--tcp", options.tcp);
    if (addresses.empty() && !options.usb.Any())
        addresses.push_back("127.0.0.1");
    std::vector<PrinterOptions> each(std::max<std::size_t>(addresses.size(), 1), options.printer);
    std::unordered_map<std::string, std::size_t> index;
    // ExpandAddresses has refused duplicates, so each address has one index. The lookup is by
    // text, so --at has to spell an address as the --tcp list holds it.
    for (std::size_t i = 0; i < addresses.size(); ++i)
        index.emplace(addresses[i], i);
    for (const PrinterScope& scope : options.scopes) {
        ScopeParser parser(scope);
        // An address may not repeat within one part but may return in a later one, which builds on
        // the earlier result: "--at A --state busy --at A --media 3" leaves A busy with media 3.
        for (const std::string& address : ExpandAddresses(AtOption, {scope.addresses})) {
            const auto found = index.find(address);
            if (found == index.end())
                throw CLI::ValidationError(AtOption, address + " is not a --tcp printer");
            each[found->second] = parser.Apply(each[found->second]);
        }
    }
    std::vector<SimPrinter> printers;
    printers.reserve(each.size());
    for (std::size_t i = 0; i < each.size(); ++i)
        printers.push_back(
            {i < addresses.size() ? addresses[i] : std::string(), BuildState(each[i])});
    return printers;
}

} // namespace tp7xx::sim::program
