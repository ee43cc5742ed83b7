#include "tools/cli/queue_route.h"

#include "common/unicode.h"
#include "lcl/discovery/spooler_info.h"

namespace tp7xx::cli {

std::vector<std::string> ListQueueNames()
{
    std::vector<std::string> names;
    for (const std::wstring& name : quor::native::ListPrintQueues()) {
        names.push_back(quor::common::WideToUtf8(name));
    }
    return names;
}

} // namespace tp7xx::cli
