#include "tools/cli/cli.h"

#include "common/exception.h"
#include "common/quoted_input.h"
#include "tools/shared/cli_errors.h"
#include "tools/cli/cli_log_sink.h"
#include "tools/cli/commands.h"
#include "tools/cli/descriptor_limit.h"
#include "tools/cli/doctor.h"
#include "tools/shared/error_text.h"
#include "tools/cli/interruption.h"
#include "tools/shared/terminal_text.h"
#include "tools/cli/watch.h"
#include "tools/exporter/exporter.h"

#include "tp7xx_version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

namespace tp7xx::cli {
namespace {

using Json = nlohmann::ordered_json;

// The exit statuses listed here are ExitSuccess, ExitNoResult and ExitUsage; a change to one of
// them needs a change to this text.
const char* const Description =
    "tp7xx: talk to a QUOR TP7xx label printer by its print queue, or directly by --host "
    "HOST[:PORT] (network) or --device PATH (USB print interface).\n"
    "--json (before or after the subcommand) makes every command, errors included, print JSON "
    "on standard output.\n"
    "Exit status: 0 success, 1 the printer gave no result, 2 wrong usage.";

// Flags of the program itself; every other argument before the subcommand is a usage error.
const char* const GlobalFlags[] = {"--verbose", "-v", "--json", "--help", "-h", "--version"};

// What the command line fills in; the chosen subcommand's action reads it.
struct Arguments {
    // Read after the parse to decide whether log lines are echoed to the error stream.
    bool verbose = false;
    bool json = false;
    // Filled by --host or --device of the chosen command; the command adds the queue from the
    // positionals when neither was given.
    Target target;
    // Shared by the commands that take plain words. This works because one command line runs a
    // single subcommand, so two commands cannot mix their words here.
    std::vector<std::string> positionals;
    // Belongs to status; watch has a --network of its own in its options.
    bool network = false;
    bool raw = false;
    std::string outFile;
    ListOptions list;
    FirmwareUpdateOptions firmware;
    WatchOptions watch;
    exporter::ExporterOptions exporter;
};

using Action = std::function<int(Context&)>;

const char* const HostHelp = "a network printer: HOST, HOST:PORT, [IPv6] or [IPv6]:PORT (port "
                             "9100 unless given), instead of QUEUE";
const char* const DeviceHelp = "a USB print interface path (/dev/usb/lpN, a simulator's pty, "
                               "\\\\.\\pipe\\NAME on Windows), instead of QUEUE";

// An empty text names no printer; without this check it would read as "not given".
CLI::Validator NotEmpty(const std::string& option)
{
    // A CLI11 validator answers with an error text, and an empty answer means the value is
    // accepted. The option's name is captured by value, because the validator is called during the
    // parse, long after this function has returned.
    return CLI::Validator(
        [option](std::string& text) {
            return text.empty() ? option + " is empty: it names no printer" : std::string();
        },
        "");
}

void AddDirectTargets(CLI::App& command, Arguments& arguments, bool host)
{
    // Commands that work over USB pass false, so that --host on them is an unknown option and ends
    // as a usage error instead of being silently ignored.
    if (host) {
        command.add_option("--host", arguments.target.host, HostHelp)
            ->type_name("HOST[:PORT]")
            ->check(NotEmpty("--host"));
    }
    command.add_option("--device", arguments.target.device, DeviceHelp)
        ->type_name("PATH")
        ->check(NotEmpty("--device"));
}

// Registers a command that addresses one printer. The words are collected without a limit on their
// number, because how many are right depends on the target: with --device the QUEUE is left out.
// The command function checks them later with TakeArguments. `app` may itself be a subcommand,
// which is how `ethernet get` is built.
CLI::App* AddCommand(CLI::App& app, Arguments& arguments, const std::string& name,
                     const std::string& description, const std::string& positionalHelp, bool host)
{
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("ARGS", arguments.positionals, positionalHelp)->type_name("");
    AddDirectTargets(*command, arguments, host);
    return command;
}

// The subcommands with the action each one runs when it is the one given.
class CommandTable {
public:
    // Registers the subcommands once, before the parse. CLI11 keeps the addresses of the fields in
    // `arguments` and writes to them while parsing, so that object must not move or end before the
    // parser does.
    CommandTable(CLI::App& app, Arguments& arguments) : app(app), a(arguments)
    {
        DefineList();
        DefineStatus();
        DefineEthernet();
        DefineUsbQueries();
        DefineWrites();
        DefineFirmwareUpdate();
        DefineSupport();
    }
    // The actions point back at this table's arguments.
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // The parsed subcommand's name and action; null when there is none.
    const std::pair<CLI::App*, Action>* Chosen() const
    {
        // The list holds the commands that can run, not their groups. For `ethernet get` both
        // `ethernet` and `get` count as parsed, but `ethernet` has no entry, so the search ends at
        // `get`.
        for (const auto& entry : actions) {
            if (entry.first->parsed()) {
                return &entry;
            }
        }
        // Reached when a parsed command was never given an action; Run answers that with a usage
        // error.
        return nullptr;
    }

private:
    using Step = std::function<void(Context&)>;

    // For actions that choose their own exit status, such as doctor, where a failed step is a
    // result and not an exception.
    void Add(CLI::App* command, Action action) { actions.emplace_back(command, std::move(action)); }
    // Most commands succeed whenever they return; failures leave them as exceptions.
    void AddStep(CLI::App* command, Step step)
    {
        // Wraps a step without a result into an action. The step is moved into the closure, so the
        // table owns it and the caller's temporary may go away.
        Add(command, [step = std::move(step)](Context& c) {
            step(c);
            return ExitSuccess;
        });
    }

    void DefineList()
    {
        // Made without AddCommand because list names no printer: it gets neither the shared words
        // nor the --host and --device options.
        CLI::App* list = app.add_subcommand("list", "the connected supported USB printers: model, "
                                                    "vendor and product ID, device path, queue");
        list->add_flag("--all", a.list.all,
                       "every print queue instead: its driver, port, route (USB device or "
                       "network address) and whether a supported printer answers on it");
        AddStep(list, [this](Context& c) { ListPrinters(c, a.list); });
    }

    void DefineStatus()
    {
        // The closing `true` adds --host beside --device, as this command can also reach a printer
        // over the network.
        CLI::App* status = AddCommand(app, a, "status",
                                      "the printer's decoded status (the library's status call "
                                      "for a QUEUE)",
                                      "QUEUE (left out with --host or --device)", true);
        status->add_flag("--network", a.network, "reach the QUEUE's printer over its TCP/IP port");
        status->add_flag("--raw", a.raw, "print the 32 bytes in hex");
        AddStep(status,
                [this](Context& c) { ShowStatus(c, a.target, a.positionals, a.network, a.raw); });
    }

    void DefineEthernet()
    {
        CLI::App* ethernet =
            app.add_subcommand("ethernet", "the printer's 61-byte network configuration record");
        // A bare `ethernet` has nothing to run; the parser rejects it here, so no action is needed
        // for the group.
        ethernet->require_subcommand(1);
        CLI::App* get = AddCommand(*ethernet, a, "get", "read the record (hex, or --out FILE)",
                                   "QUEUE (left out with --device)", false);
        get->add_option("--out", a.outFile, "write the 61 bytes to this file instead")
            ->type_name("FILE");
        AddStep(get, [this](Context& c) { GetEthernet(c, a.target, a.positionals, a.outFile); });
        CLI::App* set = AddCommand(*ethernet, a, "set",
                                   "write the record from FILE (the 61 bytes, or the hex text "
                                   "'ethernet get' prints) and confirm it by reading it back "
                                   "(result 0, 1, 2 or -1; exit 0 only for 0)",
                                   "QUEUE FILE (QUEUE left out with --device)", false);
        // Uses Add because SetEthernet returns its own status: a record that was written but not
        // confirmed ends with 1 although nothing was thrown.
        Add(set, [this](Context& c) { return SetEthernet(c, a.target, a.positionals); });
    }

    void DefineUsbQueries()
    {
        const std::string usbOnly = "QUEUE (left out with --device)";
        AddStep(
            AddCommand(app, a, "firmware", "the printer's firmware version texts", usbOnly, false),
            [this](Context& c) { ShowFirmware(c, a.target, a.positionals); });
        AddStep(AddCommand(app, a, "pbb", "the PBB module's configuration and MAC address", usbOnly,
                           false),
                [this](Context& c) { ShowPbb(c, a.target, a.positionals); });
        AddStep(AddCommand(app, a, "nfc", "the NFC tag of the loaded label roll", usbOnly, false),
                [this](Context& c) { ShowNfc(c, a.target, a.positionals); });
    }

    void DefineWrites()
    {
        // QUEUE and N arrive in the same list: `density Q 5` gives two words, while `density
        // --device PATH 5` gives just the number.
        AddStep(AddCommand(app, a, "density", "set the print density N (0-255)",
                           "QUEUE N (QUEUE left out with --device)", false),
                [this](Context& c) { SetDensity(c, a.target, a.positionals); });
        AddStep(AddCommand(app, a, "print",
                           "send FILE as print data, with progress per 4096-byte chunk over USB",
                           "QUEUE FILE (QUEUE left out with --host or --device)", true),
                [this](Context& c) { Print(c, a.target, a.positionals); });
    }

    void DefineFirmwareUpdate()
    {
        CLI::App* update = AddCommand(
            app, a, "firmware-update",
            "send each FILE as one firmware block, in order, with progress per 4096-byte chunk. "
            "Ctrl-C lets the block in flight finish (its header and data belong together) and "
            "stops before the next block; a second Ctrl-C stops at once, and the printer may "
            "then wait for the rest of its block until it is switched off and on.",
            "QUEUE FILE... (QUEUE left out with --device)", false);
        // The option is kept in a variable so that --delay below can exclude it.
        auto* pbb = update->add_flag("--pbb", a.firmware.pbb,
                                     "blocks of the PBB module's firmware (1000 ms pause)");
        // expected(1) makes each --value take one number, and TakeAll keeps the repeated ones in
        // order. Thus `--value 1 a.bin --value 2 b.bin` gives the values 1 and 2 and leaves both
        // files as positionals. Without expected(1) a list option would also try to take the file
        // name that follows the number.
        update
            ->add_option("--value", a.firmware.values,
                         "a block's 32-bit value (default 0): once for every block, or once per "
                         "FILE in order")
            ->type_name("N")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // Giving --delay together with --pbb is a usage error, because the PBB blocks have a pause
        // of their own.
        update
            ->add_option("--delay", a.firmware.delayMs,
                         "pause in ms between a header and its block (default 1000)")
            ->type_name("MS")
            ->excludes(pbb);
        Add(update,
            [this](Context& c) { return UpdateFirmware(c, a.target, a.positionals, a.firmware); });
    }

    void DefineSupport()
    {
        // Doctor returns its own status, so it is added with Add.
        Add(AddCommand(app, a, "doctor",
                       "walk the route to the printer step by step (queue, driver and port, USB "
                       "device or address, name resolution, lock, connection, status exchange, "
                       "readiness) and stop at the first step that fails, saying why and what "
                       "to try; exit 0 when every step passes",
                       "QUEUE (left out with --host or --device)", true),
            [this](Context& c) { return Doctor(c, a.target, a.positionals); });

        // Not built with AddCommand, because that binds --host and --device to the single Target,
        // while watch follows several printers and needs lists.
        CLI::App* watch = app.add_subcommand(
            "watch", "poll printers at an interval, all at once, and print a line whenever one's "
                     "state changes (time, printer, state, what changed); Ctrl-C or SIGTERM ends "
                     "it with a summary (polls, failures by reason, slowest printers)");
        watch->add_option("QUEUE", a.positionals, "print queues to watch")->type_name("");
        // One address per --host, repeated as often as needed: `watch --host A Q1 --host B` gives
        // the hosts A and B and the queue Q1. If the option took several values at once, Q1 would
        // be read as a host.
        watch->add_option("--host", a.watch.hosts, HostHelp)
            ->type_name("HOST[:PORT]")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        watch->add_option("--device", a.watch.devices, DeviceHelp)
            ->type_name("PATH")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        watch
            ->add_option("--targets", a.watch.targetsFile,
                         "a file of printers, one a line as on the command line (QUEUE, --host "
                         "HOST[:PORT], --device PATH), each optionally followed by name=value "
                         "labels; '#' starts a comment")
            ->type_name("FILE");
        watch->add_flag("--network", a.watch.network, "reach the queues over their TCP/IP port");
        watch
            ->add_option("--interval", a.watch.intervalMs,
                         "ms between a printer's polls (default 2000, at least 100)")
            ->type_name("MS");
        watch->add_option("--count", a.watch.count, "stop after N polls of every printer")
            ->type_name("N");
        watch->add_option("--duration", a.watch.durationSec, "stop after S seconds")
            ->type_name("S");
        Add(watch, [this](Context& c) { return Watch(c, a.positionals, a.watch); });

        // The exporter declares its options itself and returns its command; what is added here is
        // the pairing with its action, so that Chosen can find it.
        Add(exporter::AddExporterCommand(app, a.exporter),
            [this](Context& c) { return exporter::RunExporter(c, a.exporter); });
    }

    // The parser owns the subcommands; the pointers in `actions` are valid as long as it lives.
    CLI::App& app;
    Arguments& a;
    // Filled by the constructor and not changed afterwards, so the pointer that Chosen returns
    // stays valid for the table's lifetime.
    std::vector<std::pair<CLI::App*, Action>> actions;
};

// Compares whole words with GlobalFlags. That list has to follow the flags Run adds to the parser:
// a flag missing from it would stop UnknownSubcommand at the flag, and a misspelled command after
// it would get CLI11's own message.
bool IsGlobalFlag(const std::string& argument)
{
    return std::find(std::begin(GlobalFlags), std::end(GlobalFlags), argument) !=
           std::end(GlobalFlags);
}

// The program's flags may stand before or after the subcommand; the error of a line that
// CLI11 cannot parse is still given in the form the person asked for.
bool Wants(const std::vector<std::string>& arguments, const std::string& flag)
{
    // Searches the words as given and not the parsed fields, so the answer is there before the
    // parse and after a failed one.
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

// CLI11 calls an unknown first word "not expected" or asks for a subcommand; people are told
// which word it did not know.
std::optional<std::string> UnknownSubcommand(const CLI::App& app,
                                             const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (IsGlobalFlag(argument)) {
            continue;
        }
        if (argument.empty() || argument[0] != '-') {
            for (const CLI::App* command : app.get_subcommands({})) {
                if (command->get_name() == argument) {
                    return std::nullopt;
                }
            }
            return "unknown subcommand " + quor::common::QuotedInput(argument) +
                   " (see tp7xx --help)";
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Wrong usage is what the C API calls an invalid argument: scripts that read the code of one
// read the other's too.
const int InvalidArgumentCode = quor::native::CResult(quor::native::ResultCode::InvalidArgument);

class Reporter {
public:
    Reporter(Streams streams, bool json) : streams(streams), json(json) {}

    // `code` is the library's result code (tp7xx_result) where the failure has one.
    int Error(int exitStatus, const std::string& kind, const std::string& message,
              const std::string& hint = {}, int code = 0) const
    {
        streams.err << "tp7xx: " << ShownText(message) << '\n';
        if (!hint.empty()) {
            streams.err << "tp7xx: try: " << ShownText(hint) << '\n';
        }
        if (json) {
            Json error{{"kind", kind}, {"message", message}, {"exitStatus", exitStatus}};
            if (code != 0) {
                error["code"] = code;
            }
            if (!hint.empty()) {
                error["try"] = hint;
            }
            streams.out << Json{{"error", error}}.dump(2) << '\n';
        }
        streams.err << std::flush;
        streams.out << std::flush;
        return exitStatus;
    }

private:
    Streams streams;
    bool json;
};

// Begins an error message, for example "density on" and the printer. The printer is empty until
// the command has named it in the context, and then the command's name stands alone.
std::string Operation(const std::string& command, const Context& context)
{
    return context.printer.empty() ? command : command + " on " + context.printer;
}

int RunAction(const std::pair<CLI::App*, Action>& chosen, Context& context, const Reporter& report)
{
    const std::string command = chosen.first->get_name();
    try {
        return chosen.second(context);
    } catch (const UsageError& error) {
        return report.Error(ExitUsage, "usage", error.what(), {}, InvalidArgumentCode);
    } catch (const NoResult& error) {
        std::string message = Operation(command, context) + ": " + error.what();
        if (!error.Reasons().empty()) {
            message += " (" + error.Reasons() + ")";
        }
        return report.Error(ExitNoResult, "no-result", message);
    } catch (const quor::native::FailureError& error) {
        const ErrorText text = DescribeFailure(WithSystemReason(error.Get()));
        return report.Error(ExitNoResult, "failure",
                            Operation(command, context) + ": " + text.reason, text.hint,
                            quor::native::CResult(error.Get().code));
    } catch (const quor::common::Exception& error) {
        const quor::native::Failure failure = FailureOfError(error, context.devicePath);
        const ErrorText text = DescribeFailure(failure);
        return report.Error(ExitNoResult, "failure",
                            Operation(command, context) + ": " + text.reason, text.hint,
                            quor::native::CResult(failure.code));
    }
}

// A result that never reached its reader is no result: the exit status says so.
int CheckOutput(int exitStatus, Streams streams)
{
    // Cleared first, so that a value left by some earlier call is not given as the reason for a
    // failed write.
    errno = 0;
    streams.out.flush();
    // A stream keeps its error state, so this also catches a write that failed earlier in the
    // command. The flush then does nothing, errno can still be 0, and the message goes out without
    // a reason.
    if (streams.out) {
        return exitStatus;
    }
    // Saved before the next write, which may change errno.
    const int error = errno;
    streams.err << "tp7xx: cannot write the output"
                << (error != 0 ? ": " + std::generic_category().message(error) : std::string())
                << '\n'
                << std::flush;
    // An earlier failure keeps its status: 2 stays 2, and a success becomes 1.
    return exitStatus == ExitSuccess ? ExitNoResult : exitStatus;
}

// With --json the help text comes as the one string of a JSON object, so that a script that asks
// for JSON always gets JSON.
int Help(const CLI::App& app, const CLI::Error& help, Streams streams, bool json)
{
    if (!json) {
        return app.exit(help, streams.out, streams.err);
    }
    // app.exit prints the text and returns the status. Here it prints into a string, and what it
    // would send to standard error is dropped, so that standard output holds nothing but the JSON
    // object.
    std::ostringstream text;
    std::ostringstream unused;
    const int status = app.exit(help, text, unused);
    streams.out << Json{{"help", text.str()}}.dump(2) << '\n';
    return status;
}

int Run(const std::vector<std::string>& arguments, Streams streams, Environment environment,
        const Reporter& report)
{
    CLI::App app(Description, "tp7xx");
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag("--version", std::string("tp7xx ") + TP7XX_VERSION);
    Arguments parsed;
    app.add_flag("--verbose,-v", parsed.verbose,
                 "write the library's log lines to standard error with their level");
    app.add_flag("--json", parsed.json, "print JSON on standard output, errors included");
    const CommandTable commands(app, parsed);

    if (const auto unknown = UnknownSubcommand(app, arguments)) {
        return report.Error(ExitUsage, "usage", *unknown, {}, InvalidArgumentCode);
    }
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        return Help(app, help, streams, Wants(arguments, "--json"));
    } catch (const CLI::CallForAllHelp& help) {
        return Help(app, help, streams, Wants(arguments, "--json"));
    } catch (const CLI::CallForVersion&) {
        if (Wants(arguments, "--json")) {
            streams.out << Json{{"version", TP7XX_VERSION}}.dump(2) << '\n';
        } else {
            streams.out << "tp7xx " << TP7XX_VERSION << '\n';
        }
        return ExitSuccess;
    } catch (const CLI::ParseError& error) {
        return report.Error(ExitUsage, "usage", error.what() + std::string(" (see tp7xx --help)"),
                            {}, InvalidArgumentCode);
    }

    CliLogSink log(parsed.verbose ? &streams.err : nullptr);
    const auto* chosen = commands.Chosen();
    if (chosen == nullptr) {
        return report.Error(ExitUsage, "usage", "a subcommand is required (see tp7xx --help)", {},
                            InvalidArgumentCode);
    }
    // Only the fleets need more descriptors than the default soft limit; a command for one
    // printer makes no system call for it.
    if (chosen->first->get_name() == "watch" || chosen->first->get_name() == "exporter") {
        RaiseDescriptorLimit(parsed.verbose ? &streams.err : nullptr);
    }
    Interruption ownInterruption;
    SystemClock systemClock;
    Context context{streams.out,
                    streams.err,
                    streams.errIsTerminal,
                    log,
                    environment.setupApi,
                    parsed.json,
                    environment.interruption != nullptr ? *environment.interruption
                                                        : ownInterruption,
                    environment.clock != nullptr ? *environment.clock : systemClock,
                    environment.interruption == nullptr,
                    {},
                    {}};
    return RunAction(*chosen, context, report);
}

} // namespace

// The Reporter is made from the raw words, before anything can fail, so an error during parsing
// already appears in the form asked for.
int RunCli(const std::vector<std::string>& arguments, Streams streams, Environment environment)
{
    const Reporter report(streams, Wants(arguments, "--json"));
    // The last resort: whatever escapes a command is reported, never an abort.
    try {
        return CheckOutput(Run(arguments, streams, environment, report), streams);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler stands first to keep its own
        // message.
        return report.Error(ExitNoResult, "internal", "out of memory");
    } catch (const std::exception& error) {
        return report.Error(ExitNoResult, "internal",
                            std::string("unexpected error: ") + error.what());
    } catch (...) {
        return report.Error(ExitNoResult, "internal", "unexpected error");
    }
}

} // namespace tp7xx::cli
