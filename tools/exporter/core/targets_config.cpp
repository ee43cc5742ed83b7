/*
 * Merges the printers of a targets file with those of the command line into one list, told apart
 * by their text. The command line is turned into targets once; Read loads the file, if one is
 * named, anew on each call and puts copies of the fixed printers after it. A fault leaves as an
 * exception, so a caller gets a whole list or none.
 */
#include "tools/exporter/core/targets_config.h"

#include "tools/shared/cli_errors.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace tp7xx::exporter {
namespace {

using cli::FleetTarget;
using cli::UsageError;

// Read's error text spells out the same five names, so a change here needs one there.
const char* const ExporterLabels[] = {"printer", "route", "state", "reason", "text"};

FleetTarget CommandLineTarget(cli::Target target)
{
    FleetTarget fleet;
    // The text is made before the move below empties the target.
    fleet.text = cli::TargetText(target);
    fleet.target = std::move(target);
    return fleet;
}

} // namespace

bool IsExporterLabel(const std::string& name)
{
    return std::find(std::begin(ExporterLabels), std::end(ExporterLabels), name) !=
           std::end(ExporterLabels);
}

std::vector<FleetTarget> CommandLineTargets(const std::vector<std::string>& queues,
                                            const std::vector<std::string>& hosts,
                                            const std::vector<std::string>& devices)
{
    std::vector<FleetTarget> targets;
    for (const auto& queue : queues) {
        if (queue.empty()) {
            throw UsageError("QUEUE is empty");
        }
        targets.push_back(CommandLineTarget({queue, {}, {}}));
    }
    for (const auto& host : hosts) {
        // Called for its check alone: the result is dropped and the target keeps the text as it
        // was given.
        cli::ParseHost(host);
        targets.push_back(CommandLineTarget({{}, host, {}}));
    }
    for (const auto& device : devices) {
        targets.push_back(CommandLineTarget({{}, {}, device}));
    }
    return targets;
}

TargetsConfig::TargetsConfig(std::string targetsFile, std::vector<FleetTarget> commandLine)
    : targetsFile(std::move(targetsFile)), commandLine(std::move(commandLine))
{
}

std::vector<FleetTarget> TargetsConfig::Read() const
{
    std::vector<FleetTarget> fleet;
    if (!targetsFile.empty()) {
        fleet = cli::ReadTargetFile(targetsFile);
    }
    std::set<std::string> seen;
    for (const auto& target : fleet) {
        seen.insert(target.text);
        for (const auto& label : target.labels) {
            if (IsExporterLabel(label.first)) {
                throw UsageError(target.place + ": the label '" + label.first +
                                 "' is one the exporter sets itself (printer, route, state, "
                                 "reason, text); name it otherwise");
            }
        }
    }
    for (const auto& target : commandLine) {
        // insert reports false for a text already in the set. Each accepted printer joins it, so
        // queue A given twice on the command line fails at the second A, just as an A that the
        // file has.
        if (!seen.insert(target.text).second) {
            throw UsageError(target.text + " is named twice (the targets file and the command "
                                           "line, or the command line twice)");
        }
        fleet.push_back(target);
    }
    // Tested only after the merge, since a file without printers is fine when the command line
    // names one.
    if (fleet.empty()) {
        throw UsageError(targetsFile.empty()
                             ? "expected one or more printers: --targets FILE, QUEUE..., --host "
                               "HOST, --device PATH"
                             : targetsFile + " names no printer (and the command line none)");
    }
    return fleet;
}

} // namespace tp7xx::exporter
