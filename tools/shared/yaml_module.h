#pragma once
// YAML through the tools' YAML module (yaml-cpp, Debian's libyaml-cpp), loaded only when a YAML
// file is read (a file_sd targets file, the exporter's web configuration): the module reads a
// document into the plain tree below, with the line each node starts on, so that a file's
// errors can name it.
#include "tools/shared/private_module.h"

#include <string>
#include <utility>
#include <vector>

namespace tp7xx::cli {

// A YAML document as plain data. Mappings keep their entries in order, duplicates too.
struct YamlNode {
    enum class Kind { Null, Scalar, Sequence, Mapping };
    Kind kind = Kind::Null;
    int line = 0;                // 1-based; 0 when unknown
    std::string scalar;          // Scalar: its text
    bool plain = true;           // Scalar: written without quotes (so `true` or `10` may be typed)
    std::vector<YamlNode> items; // Sequence
    std::vector<std::pair<YamlNode, YamlNode>> entries; // Mapping: key, value
};

struct YamlParse {
    bool ok = false;
    YamlNode root;
    std::string error; // when not ok: the parser's reason
    int errorLine = 0; // when not ok: 1-based, 0 when unknown
};

// The module's interface; the number in its entry's name is the interface's version.
class YamlModule {
public:
    // Bounded in the nodes it makes and in its depth, so that aliases repeating a large part
    // or a deep nesting cannot exhaust the memory or the stack.
    virtual YamlParse Parse(const std::string& text) const = 0;

protected:
    ~YamlModule() = default;
};

constexpr const char* YamlModuleFile = "tp7xx-yaml.so";
constexpr const char* YamlModuleEntry = "tp7xx_yaml_module_1";

// The text parsed by the module; `purpose` names what it is read for ("--web.config.file").
// Raises ModuleError when the module cannot be loaded or this build has none.
inline YamlParse ParseYaml(const std::string& text, const std::string& purpose)
{
    return LoadModule<YamlModule>(YamlModuleFile, YamlModuleEntry,
                                  "YAML reader (yaml-cpp) for " + purpose)
        .Parse(text);
}

} // namespace tp7xx::cli
