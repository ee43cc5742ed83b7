#include "tools/shared/printer_target.h"

#include "common/quoted_input.h"
#include "common/unicode.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/wide_text.h"

namespace tp7xx::cli {

namespace {

// A name as it is, or quoted shortened with its length where it is long: it goes into messages.
std::string Bounded(const std::string& name)
{
    const std::string quoted = quor::common::QuotedInput(name);
    return quoted.size() == name.size() + 2 ? name : quoted;
}

} // namespace

std::string Target::Describe() const
{
    if (!host.empty()) {
        return "host " + Bounded(host);
    }
    if (!device.empty()) {
        return "device " + Bounded(device);
    }
    return "queue " + quor::common::QuotedInput(queue);
}

const std::string& Target::Name() const
{
    return !host.empty() ? host : !device.empty() ? device : queue;
}

const char* Target::RouteName() const
{
    return !host.empty() ? "host" : !device.empty() ? "device" : "queue";
}

quor::PrinterAddress ParseHost(const std::string& text)
{
    // A text that is not UTF-8 would reach the resolver with its bytes replaced: another name.
    if (!quor::common::IsUtf8(text.data(), text.size())) {
        throw UsageError("--host is not valid UTF-8 text: it names no printer address");
    }
    quor::PrinterAddress address;
    std::wstring reason;
    if (!quor::ParsePrinterAddress(Wide(text), address, reason)) {
        throw UsageError("--host " + quor::common::QuotedInput(text) +
                         " is no printer address: " + quor::common::WideToUtf8(reason) +
                         " (give HOST, HOST:PORT, [IPv6] or [IPv6]:PORT)");
    }
    return address;
}

} // namespace tp7xx::cli
