/*
 * Serves the simulated printer over a named pipe and runs this executable again as a child
 * process. The process handle is kept from construction to destruction, because both waiting and
 * reading the exit code need it.
 */
#include "bench/soak_process.h"

#include "common/unicode.h"
#include "sim/pipe_server.h"

#include <windows.h>

namespace tp7xx::bench {
namespace {

class PipePrinter : public SoakUsbPrinter {
public:
    explicit PipePrinter(tp7xx::sim::Engine& engine) : server(engine, L"tp7xx-soak") {}
    std::string DevicePath() const override
    {
        return quor::common::WideToUtf8(server.DevicePath());
    }

private:
    tp7xx::sim::PipeServer server;
};

} // namespace

std::unique_ptr<SoakUsbPrinter> ServeOverUsbStandIn(tp7xx::sim::Engine& engine)
{
    return std::make_unique<PipePrinter>(engine);
}

SoakProcess::SoakProcess(const std::vector<std::string>& arguments)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Quotes keep a path or an argument with spaces in one piece when the child splits its command
    // line.
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    for (const std::string& argument : arguments) {
        command += L" \"" + quor::common::Utf8ToWide(argument.data(), argument.size()) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &started)) {
        // Only the process handle is needed later, so the thread handle is closed at once.
        CloseHandle(started.hThread);
        process = reinterpret_cast<std::intptr_t>(started.hProcess);
    }
}

SoakProcess::~SoakProcess()
{
    // Wait() uses the handle, so it has to come before the close.
    Wait();
    if (process != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(process));
    }
}

int SoakProcess::Wait()
{
    if (process != -1 && !waited) {
        const auto handle = reinterpret_cast<HANDLE>(process);
        WaitForSingleObject(handle, INFINITE);
        DWORD code = 0;
        // If the code cannot be read, the result is -1, as for a child that never started.
        exitCode = GetExitCodeProcess(handle, &code) ? static_cast<int>(code) : -1;
        waited = true;
    }
    return exitCode;
}

} // namespace tp7xx::bench
