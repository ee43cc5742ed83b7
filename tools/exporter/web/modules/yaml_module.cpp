// The tools' YAML module: yaml-cpp (Debian's libyaml-cpp), read into the plain tree of
// tools/shared/yaml_module.h.
#include "tools/shared/yaml_module.h"

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <exception>

namespace tp7xx::cli {
namespace {

// Aliases let a short text stand for an enormous tree ("billion laughs"); the tree is built node
// by node, so its size is bounded here, and so is its depth.
constexpr std::size_t MaxNodes = 100000;
// The root is depth 0, so a node at depth 64 still passes and one at 65 is refused; this also
// bounds the recursion of Convert.
constexpr int MaxDepth = 64;

struct TooLarge {
    int line;
    const char* why;
};

class Converter {
public:
    YamlNode Convert(const YAML::Node& node, int depth)
    {
        // yaml-cpp counts lines from 0 and gives -1 for a node without a place in the text, which
        // becomes 0 here.
        const int line = node.Mark().line + 1;
        // Counted before the node is copied: number 100000 passes, the next throws. An aliased
        // part counts again at each place that uses it, and mapping keys count like values.
        if (++nodes > MaxNodes) {
            throw TooLarge{line, "the document holds too many nodes (aliases that repeat a "
                                 "large part?)"};
        }
        if (depth > MaxDepth) {
            throw TooLarge{line, "the document nests too deep"};
        }
        YamlNode ours;
        ours.line = line > 0 ? line : 0;
        switch (node.Type()) {
        case YAML::NodeType::Scalar:
            ours.kind = YamlNode::Kind::Scalar;
            ours.scalar = node.Scalar();
            // yaml-cpp gives a quoted or block scalar without a tag of its own the tag "!", which
            // tells "true" in quotes from a bare true.
            ours.plain = node.Tag() != "!";
            break;
        case YAML::NodeType::Sequence:
            ours.kind = YamlNode::Kind::Sequence;
            for (const auto& item : node) {
                ours.items.push_back(Convert(item, depth + 1));
            }
            break;
        case YAML::NodeType::Map:
            ours.kind = YamlNode::Kind::Mapping;
            for (const auto& entry : node) {
                YamlNode key = Convert(entry.first, depth + 1);
                ours.entries.emplace_back(std::move(key), Convert(entry.second, depth + 1));
            }
            break;
        default:
            ours.kind = YamlNode::Kind::Null;
            break;
        }
        return ours;
    }

private:
    std::size_t nodes = 0;
};

class YamlCpp final : public YamlModule {
public:
    YamlParse Parse(const std::string& text) const override
    {
        YamlParse parse;
        try {
            const YAML::Node root = YAML::Load(text);
            parse.root = Converter().Convert(root, 0);
            parse.ok = true;
        } catch (const YAML::Exception& error) {
            // This handler has to stand before the one for std::exception, a base of
            // YAML::Exception, or the line would be lost.
            parse.error = error.msg;
            parse.errorLine = error.mark.is_null() ? 0 : error.mark.line + 1;
        } catch (const TooLarge& error) {
            parse.error = error.why;
            parse.errorLine = error.line;
        } catch (const std::exception& error) {
            parse.error = error.what();
        }
        return parse;
    }
};

} // namespace
} // namespace tp7xx::cli

extern "C" __attribute__((visibility("default"))) const tp7xx::cli::YamlModule*
tp7xx_yaml_module_1()
{
    static const tp7xx::cli::YamlCpp module;
    return &module;
}
