#include "tools/cli/queue_route.h"

#include "common/unicode.h"
#include "lcl/discovery/spooler_info.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/wide_text.h"

namespace tp7xx::cli {

QueueRoute QueueRouteOf(const std::string& queue)
{
    const std::wstring name = Wide(queue);
    const quor::native::SpoolerInfo spooler(name.c_str());
    QueueRoute route;
    route.known = !spooler.driverName.empty() && !spooler.portName.empty();
    route.driver = quor::common::WideToUtf8(spooler.driverName);
    route.port = quor::common::WideToUtf8(spooler.portName);
    route.usb = spooler.IsUsbPort();
    route.failure = quor::common::WideToUtf8(spooler.failureText);
    return route;
}

std::vector<std::string> ListQueueNames()
{
    const quor::native::PrintQueueList list = quor::native::ListSpoolerQueues();
    if (!list.failureText.empty()) {
        throw NoResult(quor::common::WideToUtf8(list.failureText));
    }
    std::vector<std::string> names;
    for (const std::wstring& name : list.names) {
        names.push_back(quor::common::WideToUtf8(name));
    }
    return names;
}

} // namespace tp7xx::cli
