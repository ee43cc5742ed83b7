#pragma once
// One function per subcommand. Each validates its input first (UsageError, nothing sent), then
// talks to the printer and writes its result to `out`, as text or, with --json, as one JSON
// document; a printer that gives no result ends in NoResult or in an error of the library.
#include "tools/cli/cli_log_sink.h"
#include "tools/cli/interruption.h"
#include "tools/cli/targets.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tp7xx::cli {

struct Context {
    std::ostream& out;
    // Progress goes here; it is drawn as a bar only when this is a terminal.
    std::ostream& err;
    bool errIsTerminal;
    CliLogSink& log;
    // Null: the system's setup interface.
    quor::lcl::ISetupApi* setupApi;
    bool json;
    Interruption& interruption;
    Clock& clock;
    // Whether the command may take Ctrl-C from the system (the program does; tests request
    // interruptions themselves).
    bool systemInterrupts;
    // The printer the command talks to, for the error line; set once it is known.
    std::string printer;

    void WriteJson(const nlohmann::ordered_json& document) const;
};

enum class StatusFormat { Table, Raw, Json };

struct FirmwareUpdateOptions {
    bool pbb = false;
    std::vector<std::string> values; // one for all blocks, or one per FILE
    std::string delayMs = "1000";
};

struct ListOptions {
    bool all = false;
};

void ListPrinters(Context& context, const ListOptions& options);
void ShowStatus(Context& context, Target target, const std::vector<std::string>& positionals,
                bool network, bool raw);
void GetEthernet(Context& context, Target target, const std::vector<std::string>& positionals,
                 const std::string& outFile);
// Returns the exit status: 0 only for a confirmed record.
int SetEthernet(Context& context, Target target, const std::vector<std::string>& positionals);
void ShowFirmware(Context& context, Target target, const std::vector<std::string>& positionals);
void ShowPbb(Context& context, Target target, const std::vector<std::string>& positionals);
void ShowNfc(Context& context, Target target, const std::vector<std::string>& positionals);
void SetDensity(Context& context, Target target, const std::vector<std::string>& positionals);
void Print(Context& context, Target target, const std::vector<std::string>& positionals);
// Returns the exit status: 1 when Ctrl-C stopped it before the last block.
int UpdateFirmware(Context& context, Target target, const std::vector<std::string>& positionals,
                   const FirmwareUpdateOptions& options);

// The status record of a target: a queue over its USB printer or, with `network`, over its
// TCP/IP port (the library's own call), a --host or a --device printer. Empty when a queue's
// route gives none; errors of direct targets are raised.
std::vector<std::uint8_t> ReadStatusRecord(Context& context, const Target& target, bool network);

} // namespace tp7xx::cli
