#include "tools/cli/queue_route.h"

#include "common/unicode.h"
#include "native/spooler_info.h"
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
    // The library's own test, case-sensitive as it is.
    route.usb = spooler.portName.find(L"USB") != std::wstring::npos;
    return route;
}

} // namespace tp7xx::cli
