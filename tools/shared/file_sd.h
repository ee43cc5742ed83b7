#pragma once
// A targets file in Prometheus' file_sd format, so that a CMDB, a sharding job (hashmod over
// several exporters) or Prometheus' own tooling can write it: a list of groups, each with its
// "targets" and the "labels" every printer of the group carries.
//
//     [{"targets": ["192.0.2.21", "--host printer-7.example.net", "Label Printer 3"],
//       "labels": {"site": "north"}}]
//
// A target is a bare numeric address (192.0.2.21, [2001:db8::7]:9100) for --host, as Prometheus
// writes its targets; --host HOST[:PORT] or --device PATH as on a line; any other text is a
// queue's whole name (spaces and all: the file's quotes delimit it). Label names are as on a line; names starting with "__" are Prometheus'
// own (__param_module, ...) and left out. Keys other than targets and labels are refused, so a
// typing error does not lose a group's labels quietly.
#include "tools/shared/target_file.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::cli {

enum class FileSdSyntax { Json, Yaml };

// UsageError naming the place (FILE:LINE where the syntax tells lines, else the group and the
// target) and the reason.
std::vector<FleetTarget> ParseFileSd(const std::string& text, const std::string& fileName,
                                     FileSdSyntax syntax);

// One group as a syntax reads it, before its texts are checked.
struct FileSdGroup {
    struct Text {
        std::string value;
        std::size_t line = 0; // 0 where the syntax does not say
    };
    std::size_t line = 0;
    std::vector<Text> targets;
    std::vector<std::pair<Text, Text>> labels;
};

// The YAML syntax, where the system has a YAML library (yaml-cpp); elsewhere a UsageError that
// says the file must be JSON. UsageError for text that is not a list of such groups.
std::vector<FileSdGroup> ReadYamlGroups(const std::string& text, const std::string& fileName);

} // namespace tp7xx::cli
