#include "lock/holder_process.h"

#include "common/unicode.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

namespace tp7xx::test {
namespace {

HANDLE Native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The build knows the helper by its Unix path; under Wine that folder tree is drive Z:.
std::wstring WindowsPath(const std::string& path)
{
    // For example, /build/holder becomes Z:\build\holder; a path that does not start with a slash
    // gets no drive and only has its slashes turned.
    std::wstring result = path.size() > 0 && path[0] == '/' ? L"Z:" : L"";
    for (const char c : path) {
        result += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    }
    return result;
}

} // namespace

void HolderProcess::Start(const std::vector<std::string>& arguments)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        throw std::runtime_error("CreatePipe");
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const std::wstring path = WindowsPath(LOCK_HOLDER_PATH);
    // Every argument quoted: a record path may hold spaces, none holds a quote.
    std::wstring commandLine = L"\"" + path + L"\"";
    for (const std::string& argument : arguments) {
        commandLine += L" \"" + quor::common::Utf8ToWide(argument.data(), argument.size()) + L"\"";
    }
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
    }
    thread = reinterpret_cast<std::intptr_t>(info.hThread);
    process = reinterpret_cast<std::intptr_t>(info.hProcess);
    output = reinterpret_cast<std::intptr_t>(readEnd);
}

HolderProcess::~HolderProcess()
{
    if (!ended) {
        Kill();
        Wait();
    }
    CloseHandle(Native(output));
    CloseHandle(Native(thread));
    CloseHandle(Native(process));
}

bool HolderProcess::ReadChar(char& c, std::chrono::steady_clock::time_point deadline)
{
    // Anonymous pipes cannot wait with a time-out; look before reading.
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(Native(output), nullptr, 0, nullptr, &available, nullptr)) {
            return false; // the holder ended and nothing is left
        }
        // With a byte known to be there, ReadFile returns at once. This is checked before the
        // deadline, so output that has already arrived is still read with a time-out of 0.
        if (available > 0) {
            DWORD read = 0;
            return ReadFile(Native(output), &c, 1, &read, nullptr) && read == 1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The 9 becomes the helper's exit code, which Wait then returns.
void HolderProcess::Kill() { TerminateProcess(Native(process), 9); }

// The holder has one thread of its own: its main thread, which holds the lock.
void HolderProcess::Stop() { SuspendThread(Native(thread)); }

void HolderProcess::Resume() { ResumeThread(Native(thread)); }

int HolderProcess::Wait()
{
    WaitForSingleObject(Native(process), INFINITE);
    ended = true;
    DWORD code = 0;
    GetExitCodeProcess(Native(process), &code);
    return static_cast<int>(code);
}

} // namespace tp7xx::test
