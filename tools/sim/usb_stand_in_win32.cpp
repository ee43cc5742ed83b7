/*
 * Adds --pipe and, for a name that is not empty, starts a PipeServer under that name converted to
 * UTF-16.
 */
#include "tools/sim/usb_stand_in.h"

#include "sim/pipe_server.h"

#include <windows.h>

namespace tp7xx::sim::program {
namespace {

std::wstring Widen(const std::string& text)
{
    // With -1 the length counts the terminating null, which the resize drops: "abc" gives 4, then
    // 3. A failed conversion gives 0 and ends as an empty string.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

} // namespace

void AddUsbStandInOptions(CLI::App& app, UsbStandInOptions& options)
{
    app.add_option("--pipe", options.pipeName,
                   "Also serve \\\\.\\pipe\\NAME standing in for the USB print interface");
}

std::unique_ptr<Server> StartUsbStandIn(Engine& engine, const UsbStandInOptions& options)
{
    if (options.pipeName.empty())
        return nullptr;
    return std::make_unique<PipeServer>(engine, Widen(options.pipeName));
}

} // namespace tp7xx::sim::program
