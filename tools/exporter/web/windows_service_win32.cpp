#include "tools/exporter/web/windows_service.h"

#include "common/unicode.h"
#include "common/win32_error.h"
#include "tools/shared/cli_errors.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace tp7xx::exporter::web {
namespace {

const wchar_t* const WideName = L"tp7xx-exporter";
const wchar_t* const DisplayName = L"TP7xx printers for Prometheus (tp7xx exporter)";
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

class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle(handle) {}
    ~ServiceHandle()
    {
        if (handle != nullptr) {
            CloseServiceHandle(handle);
        }
    }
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
    const ServiceHandle manager = Manager(SC_MANAGER_CONNECT);
    ServiceHandle service(OpenServiceW(manager.Get(), WideName, access));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            throw cli::NoResult(std::string("no service ") + ServiceName + " is installed");
        }
        Refused(std::string("cannot open the service ") + ServiceName, error);
    }
    return service;
}

// A service's standard output and standard error reach nobody, so the exporter's words (its
// start, reloads and their faults, why it ended) go to %ProgramData%\tp7xx\exporter.log, the
// place the service's description names: appended, unbuffered, the C runtime's streams and the
// process's standard handles alike, with a dated line where the service starts and ends.
class ServiceLog {
public:
    ServiceLog()
    {
        const wchar_t* data = _wgetenv(L"ProgramData");
        if (data == nullptr || *data == L'\0') {
            return;
        }
        const std::wstring folder = std::wstring(data) + L"\\tp7xx";
        CreateDirectoryW(folder.c_str(), nullptr);
        path = folder + L"\\exporter.log";
        WIN32_FILE_ATTRIBUTE_DATA found{};
        if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &found) &&
            ((static_cast<long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow) >
                LogRotateBytes) {
            MoveFileExW(path.c_str(), (path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        if (_wfreopen(path.c_str(), L"a", stdout) == nullptr) {
            path.clear();
            return;
        }
        setvbuf(stdout, nullptr, _IONBF, 0);
        // Standard error is the same file, through the same system handle.
        _dup2(_fileno(stdout), _fileno(stderr));
        setvbuf(stderr, nullptr, _IONBF, 0);
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
        SetStdHandle(STD_ERROR_HANDLE, handle);
    }

    // "2027-01-03 10:15:00 UTC tp7xx exporter service: WORDS"
    void Line(const std::string& words) const
    {
        if (path.empty()) {
            return;
        }
        SYSTEMTIME now{};
        GetSystemTime(&now);
        std::fprintf(stderr, "%04u-%02u-%02u %02u:%02u:%02u UTC tp7xx exporter service: %s\n",
                     now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                     words.c_str());
    }

private:
    std::wstring path; // empty: no log
};

// The dispatcher's thread and the service's share these; one service per process.
struct Running {
    cli::Interruption* stop = nullptr;
    ReloadRequests* reload = nullptr;
    const std::function<int()>* body = nullptr;
    SERVICE_STATUS_HANDLE status = nullptr;
    int exitStatus = 0;
    std::exception_ptr failure;
} running;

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
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, LPWSTR*)
{
    running.status = RegisterServiceCtrlHandlerExW(WideName, OnControl, nullptr);
    if (running.status == nullptr) {
        running.exitStatus = cli::ExitNoResult;
        return;
    }
    const ServiceLog log;
    log.Line("started: " + quor::common::WideToUtf8(GetCommandLineW()));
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
    std::wstring program(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) {
        Refused("cannot name this program", GetLastError());
    }
    program.resize(length);
    std::wstring command = Quoted(program) + L" exporter --service run";
    for (const auto& argument : arguments) {
        command += L" " + Quoted(Wide(argument));
    }
    const ServiceHandle manager = Manager(SC_MANAGER_CREATE_SERVICE);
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
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description);
    out << "tp7xx exporter: installed the service " << ServiceName
        << " (started at boot): " << quor::common::WideToUtf8(command) << "\n"
        << "start it now with: sc start " << ServiceName << "\n"
        << std::flush;
}

void RemoveService(std::ostream& out)
{
    const ServiceHandle service = Installed(SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
    // A running service is stopped first, and given its time to end.
    SERVICE_STATUS status{};
    if (ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
    running.stop = &stop;
    running.reload = &reload;
    running.body = &exporter;
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(WideName), ServiceMain},
                                    {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            throw cli::UsageError(std::string("--service run is for the service manager; start "
                                              "the installed service with: sc start ") +
                                  ServiceName);
        }
        Refused("cannot reach the service manager", error);
    }
    if (running.failure) {
        std::rethrow_exception(running.failure);
    }
    return running.exitStatus;
}

} // namespace tp7xx::exporter::web
