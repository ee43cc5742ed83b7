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
    // The USB print interface the command talks to, once it is known: an error of the exchange
    // is told with it (a device the user may not open, one that is missing).
    std::string devicePath;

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
// TCP/IP port (the library's own call), a --host or a --device printer. A queue's route that
// gives none raises native::FailureError with its reason; the exchange's errors are raised as
// the library raised them. The record is handed on as it came.
std::vector<std::uint8_t> ReadStatus(Context& context, const Target& target, bool network);
// The same, with the empty record for a queue whose route gives none.
std::vector<std::uint8_t> ReadStatusRecord(Context& context, const Target& target, bool network);
// Where a record is decoded for people or scripts: native::FailureError (NotAStatusRecord) with
// the offending field when the printer cannot have sent it.
void CheckStatusRecord(const std::vector<std::uint8_t>& record);

} // namespace tp7xx::cli
