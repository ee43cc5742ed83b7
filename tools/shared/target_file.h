#pragma once
// A fleet's printers in a file: one printer a line, written as on the command line (QUEUE,
// --host HOST[:PORT] or --device PATH), optionally followed by name=value labels that monitoring
// attaches to the printer's results (site=north line=3). '#' starts a comment where a word could
// start; blank lines are skipped. A word or value with spaces is written in double quotes, in
// which \" and \\ stand for themselves:
//
//     # the packing hall
//     "Label Printer 1"              site=north line=1
//     --host 127.0.0.5:9100          site=north line=2
//     --device /dev/usb/lp0          site=south
//
// The same text, as it stands on its line without labels, names the printer to `watch` and to
// the exporter's /probe?target=.
#include "tools/shared/printer_target.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::cli {

struct FleetTarget {
    Target target;
    // In the order written; names are unique within a line.
    std::vector<std::pair<std::string, std::string>> labels;
    // The printer as written, canonically: `QUEUE`, `--host HOST` or `--device PATH` (quoted
    // where it must be), without labels. Two lines naming the same printer have the same text.
    std::string text;
    std::size_t line = 0; // 1-based; 0 for a target from the command line
};

// Every printer of the file's text. Raises UsageError naming the line and the reason for a line
// that names no printer or two, an unknown option, a --host that is no address, a label that is
// not name=value with a name of [A-Za-z_][A-Za-z0-9_]* (not starting with "__"), a repeated
// label, an unclosed quote, text that is not UTF-8, or a printer named twice in the file.
std::vector<FleetTarget> ParseTargetFile(const std::string& contents, const std::string& fileName);
// The same for a file on disk; UsageError when it cannot be read.
std::vector<FleetTarget> ReadTargetFile(const std::string& path);

// One printer written as on a line of a targets file, labels not allowed (a /probe target, say);
// UsageError with the reason otherwise.
FleetTarget ParseTargetText(const std::string& text);

// The canonical text of a target (see FleetTarget::text).
std::string TargetText(const Target& target);

} // namespace tp7xx::cli
