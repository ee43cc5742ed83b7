/*
 * Installs, removes, reloads and runs the exporter as a Windows service. The three commands open
 * the service manager, make their request and print one message; a refusal becomes an exception
 * carrying the system's text. Running is split over threads: RunAsService fills the shared record
 * and blocks in the dispatcher, ServiceMain calls the exporter on the service's thread, and
 * OnControl passes stop and reload requests to the objects in that record. The exit status or
 * exception travels back through the same record. While the service runs, a stream buffer sends
 * standard output and error to a log file.
 */
#include "tools/exporter/web/windows_service.h"

#include "common/unicode.h"
#include "common/win32_error.h"
#include "tools/shared/cli_errors.h"

#include <windows.h>

#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

namespace tp7xx::exporter::web {
namespace {

// Must spell the same name as ServiceName: the system calls use this one, the messages and the
// printed sc commands the other.
const wchar_t* const WideName = L"tp7xx-exporter";
const wchar_t* const DisplayName = L"TP7xx printers for Prometheus (tp7xx exporter)";
// Not const, because SERVICE_DESCRIPTIONW takes a pointer to writable text.
wchar_t Description[] = L"Polls the TP7xx printers of its configuration and serves their status "
                        L"to Prometheus (/metrics, /probe) and to people (a status page). Its "
                        L"log: %ProgramData%\\tp7xx\\exporter.log";
// A log larger than this at the service's start is kept as exporter.log.1 and begun anew.
constexpr long long LogRotateBytes = 16LL * 1024 * 1024;

std::wstring Wide(const std::string& text)
{
    return quor::common::Utf8ToWide(text.data(), text.size());
}

std::string SystemText(DWORD error)
{
    return quor::common::WideToUtf8(quor::common::ErrorAsString(static_cast<std::int32_t>(error)));
}

[[noreturn]] void Refused(const std::string& what, DWORD error)
{
    throw cli::NoResult(what + ": " + SystemText(error));
}

// Sole owner of a service manager or service handle, closed once at the end of its scope. Null is
// allowed and stands for a failed open, which callers test before use.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle(handle) {}
    ~ServiceHandle()
    {
        if (handle != nullptr) {
            CloseServiceHandle(handle);
        }
    }
    // The source is set to null so that only the new owner closes the handle.
    ServiceHandle(ServiceHandle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ServiceHandle& operator=(ServiceHandle&&) = delete;
    SC_HANDLE Get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

private:
    SC_HANDLE handle;
};

// One argument as CommandLineToArgvW reads it back: quoted when it holds a blank or a quote,
// backslashes doubled only where a quote follows them.
std::wstring Quoted(const std::wstring& argument)
{
    // An empty argument goes on to be quoted as "", since unquoted it would vanish from the
    // command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote,
        // n of them become 2n+1: one backslash and a quote come out as three backslashes and the
        // quote. Before another character they stay as they were.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

ServiceHandle Manager(DWORD access)
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, access));
    if (!manager) {
        Refused("cannot open the service manager (an administrator's command prompt is needed)",
                GetLastError());
    }
    return manager;
}

// The installed service, opened for `access`.
ServiceHandle Installed(DWORD access)
{
    // Needed only to open the service; the service's handle stays valid after this one is closed
    // on return.
    const ServiceHandle manager = Manager(SC_MANAGER_CONNECT);
    ServiceHandle service(OpenServiceW(manager.Get(), WideName, access));
    if (!service) {
        // Read at once, before building a message can make other system calls that change it.
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            throw cli::NoResult(std::string("no service ") + ServiceName + " is installed");
        }
        Refused(std::string("cannot open the service ") + ServiceName, error);
    }
    return service;
}

// A service's standard output and standard error reach nobody, so while the service runs the
// exporter's words (its start, reloads and their faults, why it ended) go to
// %ProgramData%\tp7xx\exporter.log, the place the service's description names: each line dated
// and appended as a whole (the file is opened for appending only, so a write lands at the end
// whoever writes), std::cout, std::cerr and the process's standard handles alike.
class ServiceLog final : public std::streambuf {
public:
    // Sets up the file first and redirects the streams last. A folder or file that cannot be had
    // leaves `file` invalid and the streams untouched, and the service runs on without a log.
    ServiceLog()
    {
        // %ProgramData%, which a service's environment need not hold.
        wchar_t data[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                    data))) {
            return;
        }
        const std::wstring folder = std::wstring(data) + L"\\tp7xx";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\exporter.log";
        WIN32_FILE_ATTRIBUTE_DATA found{};
        // The size comes as two 32-bit halves. A file of exactly 16777216 bytes is still appended
        // to; one byte more and it is moved aside.
        if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &found) &&
            ((static_cast<long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow) >
                LogRotateBytes) {
            // Replaces an earlier exporter.log.1, so one old log is kept at most.
            MoveFileExW(path.c_str(), (path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return;
        }
        previousOut = std::cout.rdbuf(this);
        previousErr = std::cerr.rdbuf(this);
        // Code that asks the system for the standard handles, instead of using the streams,
        // reaches the file as well.
        SetStdHandle(STD_OUTPUT_HANDLE, file);
        SetStdHandle(STD_ERROR_HANDLE, file);
    }
    // The streams get their old buffers back before this one is destroyed; otherwise later output
    // would go through a dangling pointer. The last WriteLine saves words that no line break
    // ended, so it must come before the file is closed.
    ~ServiceLog() override
    {
        if (file == INVALID_HANDLE_VALUE) {
            return;
        }
        std::cout.rdbuf(previousOut);
        std::cerr.rdbuf(previousErr);
        SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
        SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
        WriteLine();
        CloseHandle(file);
    }
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    // "tp7xx exporter service: WORDS" as a line of its own.
    void Line(const std::string& words)
    {
        const std::string line = "tp7xx exporter service: " + words + "\n";
        xsputn(line.data(), static_cast<std::streamsize>(line.size()));
    }

protected:
    // The buffer has no put area, so single characters arrive here and take the same path as
    // longer texts. An end-of-file value adds nothing and still counts as success.
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char one = traits_type::to_char_type(c);
            xsputn(&one, 1);
        }
        return traits_type::not_eof(c);
    }

    // Collects text until a line break completes it: "a\nb" writes "a" and holds "b" for the next
    // call. Flushing the stream does not write the held part. The lock keeps `pending` whole when
    // several threads print, though pieces of their lines can still mix. The full size is returned
    // even without a file, so the streams do not go into a failed state.
    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        const std::lock_guard<std::mutex> hold(guard);
        for (std::streamsize i = 0; i < size; ++i) {
            pending += text[i];
            if (text[i] == '\n') {
                WriteLine();
            }
        }
        return size;
    }

private:
    // The line in hand, dated, in one write (under `guard`).
    void WriteLine()
    {
        // Only a wholly empty `pending` is skipped; a blank line still holds its line break here
        // and is written with its date.
        if (pending.empty() || file == INVALID_HANDLE_VALUE) {
            return;
        }
        if (pending.back() == '\n') {
            pending.pop_back();
        }
        SYSTEMTIME now{};
        GetSystemTime(&now);
        // The date takes 24 characters and the terminator.
        char date[32];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u UTC ", now.wYear,
                      now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
        const std::string line = date + pending + "\r\n";
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        pending.clear();
    }

    // Invalid as long as there is no log; the two buffers below are set only together with a valid
    // file.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::streambuf* previousOut = nullptr;
    std::streambuf* previousErr = nullptr;
    std::mutex guard;
    std::string pending;
};

// The dispatcher's thread and the service's share these; one service per process.
struct Running {
    // These three point at RunAsService's arguments, which outlive their use because that call
    // blocks until the service has stopped.
    cli::Interruption* stop = nullptr;
    ReloadRequests* reload = nullptr;
    const std::function<int()>* body = nullptr;
    SERVICE_STATUS_HANDLE status = nullptr;
    int exitStatus = 0;
    // Holds what the exporter threw, since an exception cannot cross from the service's thread to
    // the caller's by itself.
    std::exception_ptr failure;
} running;

// Tells the service manager the state, using the handle ServiceMain registered. Controls are
// accepted in the running state alone, so once a stop is pending no second stop or reload is
// delivered. The pending states ask for 15000 ms of patience. `specific` counts only when
// `exitCode` is ERROR_SERVICE_SPECIFIC_ERROR.
void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD specific = 0)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted =
        state == SERVICE_RUNNING
            ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE
            : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwServiceSpecificExitCode = specific;
    status.dwWaitHint = state == SERVICE_STOP_PENDING || state == SERVICE_START_PENDING ? 15000 : 0;
    SetServiceStatus(running.status, &status);
}

// Runs on the dispatcher's thread and only passes requests on, so that it returns quickly. A stop
// is reported as pending here; the stopped state follows from ServiceMain once the exporter has
// returned.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING);
        running.stop->Request("the service manager");
        return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
        running.reload->Request();
        return NO_ERROR;
    // The manager already has the last reported state, so success is enough of an answer.
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The service's body, from registering the control handler to reporting the stop. Exceptions of
// the exporter are caught here, turned into an exit status and kept for RunAsService to throw
// again.
void WINAPI ServiceMain(DWORD, LPWSTR*)
{
    running.status = RegisterServiceCtrlHandlerExW(WideName, OnControl, nullptr);
    // Without this handle no state can be reported, so the exporter is not started.
    if (running.status == nullptr) {
        running.exitStatus = cli::ExitNoResult;
        return;
    }
    ServiceLog log;
    log.Line("started: " + quor::common::WideToUtf8(GetCommandLineW()));
    // From here on controls are accepted; `stop` and `reload` were set before the dispatcher
    // started.
    Report(SERVICE_RUNNING);
    std::string why;
    try {
        running.exitStatus = (*running.body)();
    } catch (const cli::UsageError& error) {
        running.failure = std::current_exception();
        running.exitStatus = cli::ExitUsage;
        why = error.what();
    } catch (const std::exception& error) {
        running.failure = std::current_exception();
        running.exitStatus = cli::ExitNoResult;
        why = error.what();
    } catch (...) {
        running.failure = std::current_exception();
        running.exitStatus = cli::ExitNoResult;
        why = "an unknown error";
    }
    log.Line("ended with exit status " + std::to_string(running.exitStatus) +
             (why.empty() ? std::string() : ": " + why));
    // The exit status as the service's own code (sc query shows it), 0 as no error.
    Report(SERVICE_STOPPED, running.exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR,
           static_cast<DWORD>(running.exitStatus));
}

} // namespace

void InstallService(const std::vector<std::string>& arguments, std::ostream& out)
{
    // Room for the longest path Windows allows, 32767 characters, and its terminator.
    std::wstring program(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) {
        Refused("cannot name this program", GetLastError());
    }
    program.resize(length);
    // Quoted because a path such as C:\Program Files\... would otherwise be split at its blank.
    std::wstring command = Quoted(program) + L" exporter --service run";
    for (const auto& argument : arguments) {
        command += L" " + Quoted(Wide(argument));
    }
    const ServiceHandle manager = Manager(SC_MANAGER_CREATE_SERVICE);
    // The handle asks for SERVICE_CHANGE_CONFIG because setting the description below needs it. No
    // account is named, so the service runs as LocalSystem.
    const ServiceHandle service(
        CreateServiceW(manager.Get(), WideName, DisplayName, SERVICE_CHANGE_CONFIG,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_EXISTS) {
            throw cli::NoResult(std::string("the service ") + ServiceName +
                                " is installed already; remove it first (tp7xx exporter "
                                "--service remove)");
        }
        Refused(std::string("cannot install the service ") + ServiceName, error);
    }
    SERVICE_DESCRIPTIONW description{Description};
    // The result is not looked at: an install without its description still counts as done.
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description);
    out << "tp7xx exporter: installed the service " << ServiceName
        << " (started at boot): " << quor::common::WideToUtf8(command) << "\n"
        << "start it now with: sc start " << ServiceName << "\n"
        << std::flush;
}

// Asks for all the rights it needs in one open: to stop, to watch the state and to delete.
void RemoveService(std::ostream& out)
{
    const ServiceHandle service = Installed(SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
    // A running service is stopped first, and given its time to end.
    SERVICE_STATUS status{};
    // Fails for a service that is not running, and then there is nothing to wait for.
    if (ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits 20 seconds at most, then goes on to delete anyway. Windows only marks a service
        // that still runs, and drops it once it has stopped and its handles are closed.
        while (QueryServiceStatus(service.Get(), &status) &&
               status.dwCurrentState != SERVICE_STOPPED &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!DeleteService(service.Get())) {
        Refused(std::string("cannot remove the service ") + ServiceName, GetLastError());
    }
    out << "tp7xx exporter: removed the service " << ServiceName << "\n" << std::flush;
}

// Success means that the running service took the request, not that its files were read or found
// good. SERVICE_PAUSE_CONTINUE is the right this control requires.
void ReloadService(std::ostream& out)
{
    const ServiceHandle service = Installed(SERVICE_PAUSE_CONTINUE);
    SERVICE_STATUS status{};
    if (!ControlService(service.Get(), SERVICE_CONTROL_PARAMCHANGE, &status)) {
        Refused(std::string("cannot ask the service ") + ServiceName + " to reload",
                GetLastError());
    }
    out << "tp7xx exporter: asked the service " << ServiceName << " to re-read its files\n"
        << std::flush;
}

int RunAsService(cli::Interruption& stop, ReloadRequests& reload,
                 const std::function<int()>& exporter)
{
    // Set before the dispatcher starts, because ServiceMain and OnControl read them on other
    // threads without a check for null.
    running.stop = &stop;
    running.reload = &reload;
    running.body = &exporter;
    // The empty entry ends the table. The cast is there because the table's type wants a writable
    // name.
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(WideName), ServiceMain},
                                    {nullptr, nullptr}};
    // Blocks until the service has reported that it stopped; it fails when the process was started
    // by hand.
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            throw cli::UsageError(std::string("--service run is for the service manager; start "
                                              "the installed service with: sc start ") +
                                  ServiceName);
        }
        Refused("cannot reach the service manager", error);
    }
    // Thrown again with its own type, so the caller can tell wrong usage from a missing result as
    // if it had called the exporter itself.
    if (running.failure) {
        std::rethrow_exception(running.failure);
    }
    return running.exitStatus;
}

} // namespace tp7xx::exporter::web
