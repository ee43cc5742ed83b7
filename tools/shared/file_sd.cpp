/*
 * Turns the text of a Prometheus file_sd file into a flat list of fleet targets. JSON or YAML is
 * first read into the same groups of targets and labels, so the checks after that are shared. Each
 * label and target is then checked, and each target takes a copy of its group's labels. The first
 * fault ends the whole parse with a UsageError that names the file and the place, so a caller gets
 * the complete list or none.
 */
#include "tools/shared/file_sd.h"

#include "common/unicode.h"
#include "tools/shared/cli_errors.h"

#include <nlohmann/json.hpp>

#include <set>

namespace tp7xx::cli {
namespace {

using Json = nlohmann::ordered_json;

// The line and column of a byte offset, for JSON's syntax errors.
std::string Position(const std::string& text, std::size_t offset)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// Checks the shape of the document only; what the texts may hold is left to ParseFileSd. A key
// other than targets and labels is refused, so a misspelt one cannot pass unnoticed.
std::vector<FileSdGroup> ReadJsonGroups(const std::string& text, const std::string& fileName)
{
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& error) {
        // The library's own words name the offset; the line and column are what an editor shows.
        std::string words = error.what();
        // Cuts the library's prefix before this phrase; should the phrase be absent, the full text
        // is kept.
        const auto at = words.find("error while parsing");
        words = at == std::string::npos ? words : words.substr(at);
        // The library counts bytes from 1 and Position from 0. A count of 0 is kept, since
        // subtracting would wrap round to a huge offset.
        throw UsageError(fileName + ":" + Position(text, error.byte == 0 ? 0 : error.byte - 1) +
                         ": no JSON: " + words);
    }
    if (!document.is_array()) {
        throw UsageError(fileName + ": a file_sd file is a list of groups "
                                    "([{\"targets\": [...], \"labels\": {...}}])");
    }
    std::vector<FileSdGroup> groups;
    for (std::size_t g = 0; g < document.size(); ++g) {
        const Json& node = document[g];
        const std::string where = fileName + ": group " + std::to_string(g + 1) + ": ";
        if (!node.is_object()) {
            throw UsageError(where + "a group is an object with targets and labels");
        }
        FileSdGroup group;
        // Tells a missing key from an empty list: "targets": [] is accepted and adds nothing.
        bool hasTargets = false;
        for (const auto& [key, value] : node.items()) {
            if (key == "targets") {
                if (!value.is_array()) {
                    throw UsageError(where + "targets is a list of texts");
                }
                hasTargets = true;
                for (const Json& target : value) {
                    if (!target.is_string()) {
                        throw UsageError(where + "a target is no text: " + target.dump());
                    }
                    group.targets.push_back({target.get<std::string>(), 0});
                }
            } else if (key == "labels") {
                // Treated like a group without labels.
                if (value.is_null()) {
                    continue;
                }
                if (!value.is_object()) {
                    throw UsageError(where + "labels is an object of texts");
                }
                for (const auto& [name, labelValue] : value.items()) {
                    if (!labelValue.is_string()) {
                        throw UsageError(where + "the label '" + Shown(name) + "' is no text");
                    }
                    group.labels.emplace_back(FileSdGroup::Text{name, 0},
                                              FileSdGroup::Text{labelValue.get<std::string>(), 0});
                }
            } else {
                throw UsageError(where + "'" + Shown(key) +
                                 "' is no key of a group (targets, labels)");
            }
        }
        if (!hasTargets) {
            throw UsageError(where + "the group has no targets");
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::string Place(const std::string& fileName, std::size_t line, std::size_t group,
                  std::size_t target)
{
    if (line != 0) {
        return fileName + ":" + std::to_string(line);
    }
    return fileName + ": group " + std::to_string(group) +
           (target == 0 ? std::string() : ", target " + std::to_string(target));
}

// The texts of a file are people's or a program's words: UTF-8 without control characters.
void CheckValue(const std::string& text, const char* what)
{
    if (!quor::common::IsUtf8(text.data(), text.size())) {
        throw UsageError(std::string(what) + " is not UTF-8");
    }
    for (const char c : text) {
        // Compared as unsigned, because plain char may be signed and the bytes of non-ASCII
        // letters would then be negative and count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            throw UsageError(std::string(what) + " '" + Shown(text) +
                             "' holds a control character");
        }
    }
}

} // namespace

std::vector<FleetTarget> ParseFileSd(const std::string& text, const std::string& fileName,
                                     FileSdSyntax syntax)
{
    const std::vector<FileSdGroup> groups = syntax == FileSdSyntax::Json
                                                ? ReadJsonGroups(text, fileName)
                                                : ReadYamlGroups(text, fileName);
    std::vector<FleetTarget> targets;
    // Spans all groups, so one printer cannot be listed twice in a file; `names` below starts
    // afresh with each group.
    std::set<std::string> seen;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const FileSdGroup& group = groups[g];
        std::vector<std::pair<std::string, std::string>> labels;
        std::set<std::string> names;
        for (const auto& [name, value] : group.labels) {
            const std::string place = Place(fileName, name.line, g + 1, 0) + ": ";
            // The checks throw without knowing where they are; the handler puts the place in
            // front.
            try {
                // Checked before the skip below, so even an ignored label has to be clean UTF-8.
                CheckValue(name.value, "a label name");
                CheckValue(value.value, "a label value");
                // Prometheus' own labels (__param_*, __scheme__, ...) mean nothing here.
                if (name.value.rfind("__", 0) == 0) {
                    continue;
                }
                if (!IsLabelName(name.value)) {
                    throw UsageError("'" + Shown(name.value) +
                                     "' is no label name (letters, digits and _, not starting "
                                     "with a digit)");
                }
                if (!names.insert(name.value).second) {
                    throw UsageError("the label '" + name.value + "' is given twice");
                }
            } catch (const UsageError& error) {
                throw UsageError(place + error.what());
            }
            labels.emplace_back(name.value, value.value);
        }
        for (std::size_t t = 0; t < group.targets.size(); ++t) {
            const FileSdGroup::Text& written = group.targets[t];
            const std::string place = Place(fileName, written.line, g + 1, t + 1);
            try {
                CheckValue(written.value, "the target");
                FleetTarget target = ParseFileSdTarget(written.value);
                // Compares the text of the parsed target, not the one written in the file.
                if (!seen.insert(target.text).second) {
                    throw UsageError(target.text + " is named earlier in the file too");
                }
                // Copied, not moved, because the next target of the group needs the same labels.
                target.labels = labels;
                target.line = written.line;
                target.place = place;
                targets.push_back(std::move(target));
            } catch (const UsageError& error) {
                throw UsageError(place + ": " + error.what());
            }
        }
    }
    return targets;
}

} // namespace tp7xx::cli
