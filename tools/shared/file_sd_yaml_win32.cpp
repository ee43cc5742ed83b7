#include "tools/shared/file_sd.h"

#include "tools/shared/cli_errors.h"

namespace tp7xx::cli {

// MinGW has no YAML library from Debian's packages; the JSON form says the same.
std::vector<FileSdGroup> ReadYamlGroups(const std::string& /*text*/, const std::string& fileName)
{
    throw UsageError(fileName +
                     ": the YAML form of file_sd is not read on Windows; write the targets "
                     "file as JSON (a name ending in .json) or in the line format");
}

} // namespace tp7xx::cli
