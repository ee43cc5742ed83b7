#pragma once
// tp7xx exporter as a Windows service, named "tp7xx-exporter":
//   tp7xx exporter --service install [OPTIONS...]   CreateService, started automatically, running
//                                                   "tp7xx.exe exporter --service run OPTIONS..."
//   tp7xx exporter --service remove                 DeleteService (stopped first)
//   tp7xx exporter --service reload                 SERVICE_CONTROL_PARAMCHANGE, as
//                                                   `sc control tp7xx-exporter paramchange`
// and, as the service manager starts it, --service run: the exporter runs under the service
// control dispatcher, stopped by SERVICE_CONTROL_STOP (and SHUTDOWN) and reloaded by
// SERVICE_CONTROL_PARAMCHANGE. On Linux each of these
// is a usage error: the package's systemd unit is the service there.
#include "tools/cli/interruption.h"
#include "tools/exporter/web/exporter_signals.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tp7xx::exporter::web {

constexpr const char* ServiceName = "tp7xx-exporter";

// `arguments` follow "exporter --service run" on the service's command line. Raises
// cli::UsageError on Linux, cli::NoResult with the system's reason when the service manager
// refuses (not an administrator, the service exists).
void InstallService(const std::vector<std::string>& arguments, std::ostream& out);
void RemoveService(std::ostream& out);
// Asks the running service to re-read its files.
void ReloadService(std::ostream& out);

// Runs `exporter` as the service's body, on the thread the service manager gives it, until it
// returns; its exit status is the service's. Stop and reload requests from the service manager
// go to `stop` and `reload`. Raises cli::NoResult when the process was not started by the
// service manager.
int RunAsService(cli::Interruption& stop, ReloadRequests& reload,
                 const std::function<int()>& exporter);

} // namespace tp7xx::exporter::web
