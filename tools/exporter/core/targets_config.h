#pragma once
// Where the exporter's printers come from: the targets file (the line format or Prometheus'
// file_sd, read anew at every reload) and the printers of the command line (fixed for the run).
#include "tools/shared/target_file.h"

#include <string>
#include <vector>

namespace tp7xx::exporter {

// The label names the exporter's fronts set themselves; a targets file may not use them.
bool IsExporterLabel(const std::string& name);

// The printers of the command line (QUEUE..., --host, --device); UsageError for an empty queue
// name, a host text that is no address, a path that is no device.
std::vector<cli::FleetTarget> CommandLineTargets(const std::vector<std::string>& queues,
                                                 const std::vector<std::string>& hosts,
                                                 const std::vector<std::string>& devices);

class TargetsConfig {
public:
    // `targetsFile` may be empty (the command line's printers alone).
    TargetsConfig(std::string targetsFile, std::vector<cli::FleetTarget> commandLine);

    // Every printer, the file's first. UsageError naming the place and the reason for a file
    // that cannot be read or has a wrong line or group, a label the exporter sets itself, a
    // printer named twice, and for no printer at all.
    std::vector<cli::FleetTarget> Read() const;
    const std::string& File() const { return targetsFile; }

private:
    std::string targetsFile;
    std::vector<cli::FleetTarget> commandLine;
};

} // namespace tp7xx::exporter
