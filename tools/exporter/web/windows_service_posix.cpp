/*
 * Answers each service command on Linux with one usage error, thrown before the arguments are
 * looked at, so nothing reaches the output streams and the exporter handed in is never called.
 */
#include "tools/exporter/web/windows_service.h"

#include "tools/shared/cli_errors.h"

namespace tp7xx::exporter::web {
namespace {

[[noreturn]] void Refuse()
{
    throw cli::UsageError("--service is for Windows; on Linux the tp7xx-tools package runs the "
                          "exporter as the systemd unit tp7xx-exporter.service");
}

} // namespace

void InstallService(const std::vector<std::string>&, std::ostream&) { Refuse(); }

void RemoveService(std::ostream&) { Refuse(); }

void ReloadService(std::ostream&) { Refuse(); }

int RunAsService(cli::Interruption&, ReloadRequests&, const std::function<int()>&) { Refuse(); }

} // namespace tp7xx::exporter::web
