#include "tools/cli/cli.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/cli_log_sink.h"
#include "tools/cli/commands.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <utility>

namespace tp7xx::cli {
namespace {

const char* const Description =
    "tp7xx: talk to a QUOR TP7xx label printer by its print queue, or directly by --host "
    "ADDRESS (network) or --device PATH (USB print interface).\n"
    "Exit status: 0 success, 1 the printer gave no result, 2 wrong usage.";

// What the command line fills in; the chosen subcommand's action reads it.
struct Arguments {
    bool verbose = false;
    Target target;
    std::vector<std::string> positionals;
    bool network = false;
    bool raw = false;
    bool json = false;
    std::string outFile;
    FirmwareUpdateOptions firmware;
};

using Action = std::function<int(Context&)>;

void AddDirectTargets(CLI::App& command, Arguments& arguments, bool host)
{
    if (host) {
        command
            .add_option("--host", arguments.target.host,
                        "a network printer's address (IPv4 or IPv6), instead of QUEUE")
            ->type_name("ADDRESS");
    }
    command
        .add_option("--device", arguments.target.device,
                    "a USB print interface path (/dev/usb/lpN, a simulator's pty, "
                    "\\\\.\\pipe\\NAME on Windows), instead of QUEUE")
        ->type_name("PATH");
}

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
    CommandTable(CLI::App& app, Arguments& arguments) : app(app), a(arguments)
    {
        DefineList();
        DefineStatus();
        DefineEthernet();
        DefineUsbQueries();
        DefineWrites();
    }
    // The actions point back at this table's arguments.
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // The action of the subcommand that was parsed; null when there is none.
    const Action* Chosen() const
    {
        for (const auto& [command, action] : actions) {
            if (command->parsed()) {
                return &action;
            }
        }
        return nullptr;
    }

private:
    using Step = std::function<void(Context&)>;

    void Add(CLI::App* command, Action action) { actions.emplace_back(command, std::move(action)); }
    // Most commands succeed whenever they return; failures leave them as exceptions.
    void AddStep(CLI::App* command, Step step)
    {
        Add(command, [step = std::move(step)](Context& c) {
            step(c);
            return ExitSuccess;
        });
    }

    void DefineList()
    {
        AddStep(app.add_subcommand("list", "the connected supported USB printers: model, vendor "
                                           "and product ID, device path, print queue"),
                [](Context& c) { ListPrinters(c); });
    }

    void DefineStatus()
    {
        CLI::App* status = AddCommand(app, a, "status",
                                      "the printer's decoded status (the library's status call "
                                      "for a QUEUE)",
                                      "QUEUE (left out with --host or --device)", true);
        status->add_flag("--network", a.network, "reach the QUEUE's printer over its TCP/IP port");
        auto* raw = status->add_flag("--raw", a.raw, "print the 32 bytes in hex");
        status->add_flag("--json", a.json, "print one JSON object (StatusInfo members and raw)")
            ->excludes(raw);
        AddStep(status, [this](Context& c) {
            const auto format =
                a.raw ? StatusFormat::Raw : (a.json ? StatusFormat::Json : StatusFormat::Table);
            ShowStatus(c, a.target, a.positionals, a.network, format);
        });
    }

    void DefineEthernet()
    {
        CLI::App* ethernet =
            app.add_subcommand("ethernet", "the printer's 61-byte network configuration record");
        ethernet->require_subcommand(1);
        CLI::App* get = AddCommand(*ethernet, a, "get", "read the record (hex, or --out FILE)",
                                   "QUEUE (left out with --device)", false);
        get->add_option("--out", a.outFile, "write the 61 bytes to this file instead")
            ->type_name("FILE");
        AddStep(get, [this](Context& c) { GetEthernet(c, a.target, a.positionals, a.outFile); });
        CLI::App* set = AddCommand(*ethernet, a, "set",
                                   "write the record from FILE and confirm it by reading it back "
                                   "(result 0, 1, 2 or -1; exit 0 only for 0)",
                                   "QUEUE FILE (QUEUE left out with --device)", false);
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
        AddStep(AddCommand(app, a, "density", "set the print density N (0-255)",
                           "QUEUE N (QUEUE left out with --device)", false),
                [this](Context& c) { SetDensity(c, a.target, a.positionals); });
        AddStep(AddCommand(app, a, "print",
                           "send FILE as print data, with progress per 4096-byte chunk",
                           "QUEUE FILE (QUEUE left out with --host or --device)", true),
                [this](Context& c) { Print(c, a.target, a.positionals); });

        CLI::App* update = AddCommand(app, a, "firmware-update",
                                      "send FILE as one firmware block, with progress per "
                                      "4096-byte chunk",
                                      "QUEUE FILE (QUEUE left out with --device)", false);
        auto* pbb = update->add_flag("--pbb", a.firmware.pbb,
                                     "a block of the PBB module's firmware (1000 ms pause)");
        update->add_option("--value", a.firmware.value, "the block's 32-bit value (default 0)")
            ->type_name("N");
        update
            ->add_option("--delay", a.firmware.delayMs,
                         "pause in ms between header and block (default 1000)")
            ->type_name("MS")
            ->excludes(pbb);
        AddStep(update,
                [this](Context& c) { UpdateFirmware(c, a.target, a.positionals, a.firmware); });
    }

    CLI::App& app;
    Arguments& a;
    std::vector<std::pair<CLI::App*, Action>> actions;
};

// One line on why there is no result: the command's own words, and the library's last error
// line when there is one, or else what can lead to this answer.
int Fail(std::ostream& err, const std::string& what, const CliLogSink& log,
         const std::string& reasons = {})
{
    err << "tp7xx: " << what;
    if (!log.LastError().empty()) {
        err << ": " << log.LastError();
    } else if (!reasons.empty()) {
        err << " (" << reasons << ")";
    }
    err << '\n';
    return ExitNoResult;
}

int RunAction(const Action& action, Context& context, const CliLogSink& log)
{
    try {
        return action(context);
    } catch (const UsageError& error) {
        context.err << "tp7xx: " << error.what() << '\n';
        return ExitUsage;
    } catch (const NoResult& error) {
        return Fail(context.err, error.what(), log, error.Reasons());
    } catch (const quor::common::Exception& error) {
        // The raise site logged the whole story; without a sink line, say what was raised.
        const std::string raised = quor::common::WideToUtf8(error.ExceptionName()) + ": " +
                                   quor::common::WideToUtf8(error.Message());
        const bool logged = !log.LastError().empty();
        return Fail(context.err, logged ? "the printer gave no result" : raised, log);
    }
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, Streams streams, Environment environment)
{
    CLI::App app(Description, "tp7xx");
    app.require_subcommand(1);
    app.fallthrough();
    Arguments parsed;
    app.add_flag("--verbose,-v", parsed.verbose,
                 "write the library's log lines to standard error with their level");
    const CommandTable commands(app, parsed);

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error, streams.out, streams.err);
        return code == 0 ? ExitSuccess : ExitUsage;
    }

    CliLogSink log(parsed.verbose ? &streams.err : nullptr);
    Context context{streams.out, streams.err, streams.errIsTerminal, log, environment.setupApi};
    const Action* action = commands.Chosen();
    if (action == nullptr) {
        streams.err << "tp7xx: no command given (see tp7xx --help)\n";
        return ExitUsage;
    }
    return RunAction(*action, context, log);
}

} // namespace tp7xx::cli
