#include "tools/cli/targets.h"

#include "common/unicode.h"
#include "lcl/discovery/printers.h"
#include "route/direct_route.h"
#include "route/queue_route.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/wide_text.h"

namespace tp7xx::cli {
namespace {

using quor::common::WideToUtf8;
using quor::lcl::DeviceInfo;

std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// What a command wants on its command line besides the options.
std::string Expected(const Target& target, const std::vector<std::string>& argumentNames)
{
    if (target.IsDirect()) {
        return argumentNames.empty() ? "no arguments besides the options" : Join(argumentNames);
    }
    // For the one name FILE the result reads "QUEUE FILE, or --device PATH FILE"; with no names it
    // reads "QUEUE, or --device PATH".
    const std::string arguments = argumentNames.empty() ? "" : " " + Join(argumentNames);
    return "QUEUE" + arguments + ", or " +
           (argumentNames.empty() ? "--device PATH" : "--device PATH" + arguments);
}

} // namespace

std::vector<std::string> TakeArguments(Target& target, const std::vector<std::string>& positionals,
                                       const std::vector<std::string>& argumentNames,
                                       bool hostAllowed, bool variadicLast)
{
    if (!target.host.empty() && !target.device.empty()) {
        throw UsageError("give either --host or --device, not both");
    }
    if (!target.host.empty() && !hostAllowed) {
        throw UsageError("this command needs a USB printer: give QUEUE or --device PATH");
    }
    if (!target.host.empty()) {
        ParseHost(target.host);
    }
    const std::size_t queueCount = target.IsDirect() ? 0 : 1;
    const std::size_t expected = queueCount + argumentNames.size();
    const bool countFits =
        variadicLast ? positionals.size() >= expected : positionals.size() == expected;
    if (!countFits) {
        throw UsageError("expected " + Expected(target, argumentNames) + " (got " +
                         std::to_string(positionals.size()) + " arguments)");
    }
    if (queueCount == 1) {
        target.queue = positionals.front();
        if (target.queue.empty()) {
            throw UsageError("QUEUE is empty");
        }
    }
    return {positionals.begin() + static_cast<std::ptrdiff_t>(queueCount), positionals.end()};
}

quor::native::Route HostRouteOf(const std::string& hostText)
{
    ParseHost(hostText);
    return quor::native::HostRoute(Wide(hostText));
}

DeviceInfo DirectUsbPrinter(const std::string& devicePath)
{
    return quor::native::DeviceRoute(Wide(devicePath)).printer;
}

quor::lcl::Printers PrintersOver(quor::lcl::ISetupApi* setupApi)
{
    return setupApi == nullptr ? quor::lcl::Printers() : quor::lcl::Printers(*setupApi);
}

DeviceInfo FindUsbPrinter(const std::string& queue, quor::lcl::ISetupApi* setupApi)
{
    return quor::native::RouteQueue(Wide(queue), quor::native::RouteChoice::Usb, setupApi).printer;
}

// A device path wins over the queue. The host is not looked at, so a --host target has to be
// turned away earlier, as TakeArguments does when hostAllowed is false.
DeviceInfo UsbPrinterOf(const Target& target, quor::lcl::ISetupApi* setupApi)
{
    return target.device.empty() ? FindUsbPrinter(target.queue, setupApi)
                                 : DirectUsbPrinter(target.device);
}

} // namespace tp7xx::cli
