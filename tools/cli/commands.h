#pragma once
// One function per subcommand. Each validates its input first (UsageError, nothing sent), then
// talks to the printer and writes its result to `out`; a printer that gives no result ends in
// NoResult or in an error of the library.
#include "tools/cli/cli_log_sink.h"
#include "tools/cli/targets.h"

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
    const CliLogSink& log;
    // Null: the system's setup interface.
    quor::lcl::ISetupApi* setupApi;
};

enum class StatusFormat { Table, Raw, Json };

struct FirmwareUpdateOptions {
    bool pbb = false;
    std::string value = "0";
    std::string delayMs = "1000";
};

void ListPrinters(Context& context);
void ShowStatus(Context& context, Target target, const std::vector<std::string>& positionals,
                bool network, StatusFormat format);
void GetEthernet(Context& context, Target target, const std::vector<std::string>& positionals,
                 const std::string& outFile);
// Returns the exit status: 0 only for a confirmed record.
int SetEthernet(Context& context, Target target, const std::vector<std::string>& positionals);
void ShowFirmware(Context& context, Target target, const std::vector<std::string>& positionals);
void ShowPbb(Context& context, Target target, const std::vector<std::string>& positionals);
void ShowNfc(Context& context, Target target, const std::vector<std::string>& positionals);
void SetDensity(Context& context, Target target, const std::vector<std::string>& positionals);
void Print(Context& context, Target target, const std::vector<std::string>& positionals);
void UpdateFirmware(Context& context, Target target, const std::vector<std::string>& positionals,
                    const FirmwareUpdateOptions& options);

} // namespace tp7xx::cli
