// Through the tools' YAML module (yaml-cpp), so that tp7xx maps yaml-cpp only when it reads a
// YAML file; the module bounds the nodes it makes and their depth, so a hostile file can exhaust
// neither the memory nor the stack.
#include "tools/shared/file_sd.h"

#include "tools/shared/cli_errors.h"
#include "tools/shared/yaml_module.h"

namespace tp7xx::cli {
namespace {

using Kind = YamlNode::Kind;

std::string At(const std::string& fileName, int line)
{
    return line > 0 ? fileName + ":" + std::to_string(line) + ": " : fileName + ": ";
}

FileSdGroup::Text TextOf(const YamlNode& node, const std::string& fileName, const char* what)
{
    if (node.kind != Kind::Scalar) {
        throw UsageError(At(fileName, node.line) + what + " is no text");
    }
    return {node.scalar, static_cast<std::size_t>(node.line)};
}

FileSdGroup GroupOf(const YamlNode& node, const std::string& fileName)
{
    if (node.kind != Kind::Mapping) {
        throw UsageError(At(fileName, node.line) + "a group is a mapping with targets and labels");
    }
    FileSdGroup group;
    group.line = static_cast<std::size_t>(node.line);
    bool hasTargets = false;
    for (const auto& [keyNode, value] : node.entries) {
        const std::string key = keyNode.kind == Kind::Scalar ? keyNode.scalar : std::string();
        if (key == "targets") {
            if (value.kind != Kind::Sequence) {
                throw UsageError(At(fileName, value.line) + "targets is a list of texts");
            }
            hasTargets = true;
            for (const YamlNode& target : value.items) {
                group.targets.push_back(TextOf(target, fileName, "a target"));
            }
        } else if (key == "labels") {
            if (value.kind == Kind::Null) {
                continue;
            }
            if (value.kind != Kind::Mapping) {
                throw UsageError(At(fileName, value.line) + "labels is a mapping of texts");
            }
            for (const auto& [name, labelValue] : value.entries) {
                group.labels.emplace_back(TextOf(name, fileName, "a label name"),
                                          TextOf(labelValue, fileName, "a label value"));
            }
        } else {
            throw UsageError(At(fileName, keyNode.line) + "'" + Shown(key) +
                             "' is no key of a group (targets, labels)");
        }
    }
    if (!hasTargets) {
        throw UsageError(At(fileName, node.line) + "the group has no targets");
    }
    return group;
}

} // namespace

std::vector<FileSdGroup> ReadYamlGroups(const std::string& text, const std::string& fileName)
{
    YamlParse parse;
    try {
        parse = ParseYaml(text, "a file_sd targets file");
    } catch (const ModuleError& error) {
        throw UsageError(fileName + ": " + error.what());
    }
    if (!parse.ok) {
        throw UsageError(At(fileName, parse.errorLine) + "no YAML: " + parse.error);
    }
    const YamlNode& document = parse.root;
    if (document.kind == Kind::Null) {
        return {};
    }
    if (document.kind != Kind::Sequence) {
        throw UsageError(At(fileName, document.line) +
                         "a file_sd file is a list of groups (- targets: [...])");
    }
    std::vector<FileSdGroup> groups;
    for (const YamlNode& node : document.items) {
        groups.push_back(GroupOf(node, fileName));
    }
    return groups;
}

} // namespace tp7xx::cli
