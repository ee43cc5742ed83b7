// tp7xx-demo-queue add QUEUE PORT ADDRESS | remove QUEUE PORT
//
// A real print queue on a Standard TCP/IP port, as an administrator would set one up: the
// port's registry key with its "IPAddress" value, a driver, and a local RAW queue on that port.
// The demo then asks the library for the queue's status through the spooler and the registry.
// It serves the demo under Wine and is not shipped: its driver's files are Wine's own
// (wineps.drv). On Windows the system's commands do the same job (README: Windows).
#include "common/unicode.h"

#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t* const PortsKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
const wchar_t* const DriverName = L"TP7xx Demo Driver";

std::string Utf8(const std::wstring& text) { return quor::common::WideToUtf8(text); }

bool Fail(const char* call, DWORD code)
{
    std::fprintf(stderr, "tp7xx-demo-queue: %s failed with error %lu\n", call, code);
    return false;
}

bool WritePortAddress(const std::wstring& port, const std::wstring& address)
{
    HKEY key = nullptr;
    const std::wstring path = PortsKey + port;
    LSTATUS result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        return Fail("RegCreateKeyExW", result);
    }
    const DWORD bytes = static_cast<DWORD>((address.size() + 1) * sizeof(wchar_t));
    result = RegSetValueExW(key, L"IPAddress", 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(address.c_str()), bytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS || Fail("RegSetValueExW", result);
}

bool AddDriver()
{
    // Wine ships wineps.drv in every prefix; the spooler only needs the files to exist.
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<wchar_t*>(DriverName);
    driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    driver.pDataFile = const_cast<wchar_t*>(L"wineps.drv");
    driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    if (AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&driver))) {
        return true;
    }
    const DWORD error = GetLastError();
    return error == ERROR_PRINTER_DRIVER_ALREADY_INSTALLED || Fail("AddPrinterDriverW", error);
}

// A queue left behind by an earlier run is removed; false only when it exists and stays.
bool DeleteQueue(const std::wstring& name)
{
    PRINTER_DEFAULTSW defaults{const_cast<wchar_t*>(L"RAW"), nullptr, PRINTER_ALL_ACCESS};
    HANDLE queue = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &queue, &defaults)) {
        return true;
    }
    const BOOL deleted = DeletePrinter(queue);
    const DWORD error = GetLastError();
    ClosePrinter(queue);
    return deleted || Fail("DeletePrinter", error);
}

bool AddQueue(const std::wstring& name, const std::wstring& port)
{
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<wchar_t*>(name.c_str());
    info.pPortName = const_cast<wchar_t*>(port.c_str());
    info.pDriverName = const_cast<wchar_t*>(DriverName);
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    // Without a data type Wine leaves a queue that cannot be opened (error 1801).
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE queue = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (queue == nullptr) {
        return Fail("AddPrinterW", GetLastError());
    }
    ClosePrinter(queue);
    return true;
}

int Add(const std::wstring& queue, const std::wstring& port, const std::wstring& address)
{
    if (!WritePortAddress(port, address) || !AddDriver() || !DeleteQueue(queue) ||
        !AddQueue(queue, port)) {
        return 1;
    }
    std::printf("print queue '%s' on the Standard TCP/IP port '%s' (IPAddress %s)\n",
                Utf8(queue).c_str(), Utf8(port).c_str(), Utf8(address).c_str());
    return 0;
}

int Remove(const std::wstring& queue, const std::wstring& port)
{
    const bool deleted = DeleteQueue(queue);
    const std::wstring path = PortsKey + port;
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    if (deleted) {
        std::printf("removed the print queue '%s' and its port\n", Utf8(queue).c_str());
    }
    return deleted ? 0 : 1;
}

std::vector<std::wstring> Arguments()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.emplace_back(wide[i]);
    }
    LocalFree(wide);
    return arguments;
}

} // namespace

int main()
{
    const auto arguments = Arguments();
    if (arguments.size() == 4 && arguments[0] == L"add") {
        return Add(arguments[1], arguments[2], arguments[3]);
    }
    if (arguments.size() == 3 && arguments[0] == L"remove") {
        return Remove(arguments[1], arguments[2]);
    }
    std::fprintf(stderr, "usage: tp7xx-demo-queue add QUEUE PORT ADDRESS | remove QUEUE PORT\n");
    return 2;
}
