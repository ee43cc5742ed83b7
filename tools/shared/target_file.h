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
#include <cstdint>
#include <optional>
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
    std::size_t line = 0; // 1-based; 0 for a target from the command line or a JSON file
    // Where it was written, for messages: "FILE:LINE", "FILE: group G, target T"; empty for the
    // command line.
    std::string place;
};

// A targets file holds at most this much; a bigger one is refused before it is read.
constexpr std::uint64_t MaxTargetFileBytes = 16 * 1024 * 1024;

// How a targets file is written: by its name's extension, as Prometheus' file_sd reads it
// (".json", ".yml", ".yaml"); the line format above for any other name.
enum class TargetFileFormat { Lines, Json, Yaml };
TargetFileFormat FormatOf(const std::string& path);

// Every printer of the file's text. A UTF-8 byte order mark before the first line is skipped.
// Raises UsageError naming the line and the reason for a line that names no printer or two, an
// unknown option, a --host that is no address, a label that is not name=value with a name of
// [A-Za-z_][A-Za-z0-9_]* (not starting with "__"), a repeated label, an unclosed quote, text
// that is not UTF-8 or holds a control character (a NUL among them), or a printer named twice in
// the file. The file_sd formats are read by ParseFileSd (tools/shared/file_sd.h).
std::vector<FleetTarget> ParseTargetFile(const std::string& contents, const std::string& fileName,
                                         TargetFileFormat format = TargetFileFormat::Lines);
// The same for a file on disk, read as the tool reads its input files: a regular file of at
// most MaxTargetFileBytes (a folder, a FIFO, a device or a bigger file is refused before
// anything is read); UsageError when it cannot be read.
std::vector<FleetTarget> ReadTargetFile(const std::string& path);

// One printer written as on a line of a targets file, labels not allowed; UsageError with the
// reason otherwise.
FleetTarget ParseTargetText(const std::string& text);
// The canonical text of one printer written so, or none when the text names no printer; nothing
// it names is looked at (a /probe target, before the allow-list has been consulted).
std::optional<std::string> TargetTextOf(const std::string& text);
// A file_sd target: a bare numeric address (IPv4, [IPv6], either with :PORT) for --host
// ADDRESS, as Prometheus writes its targets; --host HOST[:PORT] or --device PATH as on a line;
// any other text the queue's whole name.
FleetTarget ParseFileSdTarget(const std::string& text);

// The label names a line's labels may have (see ParseTargetFile).
bool IsLabelName(const std::string& name);
// `text` for a message: control characters as \xNN, and shortened (with its length) when long.
std::string Shown(const std::string& text);

// The canonical text of a target (see FleetTarget::text).
std::string TargetText(const Target& target);

} // namespace tp7xx::cli
