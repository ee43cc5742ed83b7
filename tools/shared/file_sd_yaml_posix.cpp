// yaml-cpp (Debian's libyaml-cpp-dev); its parser bounds the nesting it follows, so a hostile
// file cannot exhaust the stack.
#include "tools/shared/file_sd.h"

#include "tools/shared/cli_errors.h"

#include <yaml-cpp/yaml.h>

namespace tp7xx::cli {
namespace {

std::string At(const std::string& fileName, const YAML::Mark& mark)
{
    return fileName + ":" + std::to_string(mark.line + 1) + ": ";
}

FileSdGroup::Text TextOf(const YAML::Node& node, const std::string& fileName, const char* what)
{
    if (!node.IsScalar()) {
        throw UsageError(At(fileName, node.Mark()) + what + " is no text");
    }
    return {node.Scalar(), static_cast<std::size_t>(node.Mark().line + 1)};
}

FileSdGroup GroupOf(const YAML::Node& node, const std::string& fileName)
{
    if (!node.IsMap()) {
        throw UsageError(At(fileName, node.Mark()) +
                         "a group is a mapping with targets and labels");
    }
    FileSdGroup group;
    group.line = static_cast<std::size_t>(node.Mark().line) + 1;
    bool hasTargets = false;
    for (const auto& entry : node) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
        const YAML::Node& value = entry.second;
        if (key == "targets") {
            if (!value.IsSequence()) {
                throw UsageError(At(fileName, value.Mark()) + "targets is a list of texts");
            }
            hasTargets = true;
            for (const auto& target : value) {
                group.targets.push_back(TextOf(target, fileName, "a target"));
            }
        } else if (key == "labels") {
            if (value.IsNull()) {
                continue;
            }
            if (!value.IsMap()) {
                throw UsageError(At(fileName, value.Mark()) + "labels is a mapping of texts");
            }
            for (const auto& label : value) {
                group.labels.emplace_back(TextOf(label.first, fileName, "a label name"),
                                          TextOf(label.second, fileName, "a label value"));
            }
        } else {
            throw UsageError(At(fileName, entry.first.Mark()) + "'" + Shown(key) +
                             "' is no key of a group (targets, labels)");
        }
    }
    if (!hasTargets) {
        throw UsageError(At(fileName, node.Mark()) + "the group has no targets");
    }
    return group;
}

} // namespace

std::vector<FileSdGroup> ReadYamlGroups(const std::string& text, const std::string& fileName)
{
    YAML::Node document;
    try {
        document = YAML::Load(text);
    } catch (const YAML::Exception& error) {
        throw UsageError(At(fileName, error.mark) + "no YAML: " + error.msg);
    }
    if (document.IsNull()) {
        return {};
    }
    if (!document.IsSequence()) {
        throw UsageError(At(fileName, document.Mark()) +
                         "a file_sd file is a list of groups (- targets: [...])");
    }
    std::vector<FileSdGroup> groups;
    try {
        for (const auto& node : document) {
            groups.push_back(GroupOf(node, fileName));
        }
    } catch (const YAML::Exception& error) {
        throw UsageError(At(fileName, error.mark) + error.msg);
    }
    return groups;
}

} // namespace tp7xx::cli
