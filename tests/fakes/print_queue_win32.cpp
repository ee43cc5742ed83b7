/*
 * Makes print queues through the spooler and takes them away again when their owning object ends.
 * An ordinary queue is cleared of leftovers, added with a data type and deleted through the handle
 * it was added with. An unopenable one is added without a data type, must fail with one particular
 * error, and is cleaned up in the registry, since no handle to it exists. The destructors do not
 * run when a constructor throws, so each failure after a queue exists cleans up first.
 */
#include "fakes/print_queue_win32.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tp7xx::test {
namespace {

// The caller passes the code in, because some spooler calls return it and others leave it in
// GetLastError. A refused driver reads "AddPrinterW(Q) failed with error 1797".
[[noreturn]] void Fail(const char* call, const std::wstring& name, DWORD code)
{
    throw std::runtime_error(std::string(call) + "(" + quor::common::WideToUtf8(name) +
                             ") failed with error " + std::to_string(code));
}

// Removes a queue of that name if one exists; an earlier run that crashed may have left it.
void DeleteExisting(const std::wstring& name)
{
    // Asking for the RAW data type lets this also open a queue made with another data type.
    PRINTER_DEFAULTSW defaults{const_cast<wchar_t*>(L"RAW"), nullptr, PRINTER_ALL_ACCESS};
    // Full access is requested because deleting needs more than the right to print. No queue of
    // that name is the normal case and passes silently.
    HANDLE existing = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &existing, &defaults)) {
        return;
    }
    DeletePrinter(existing);
    ClosePrinter(existing);
}

// Takes over the cleanup on failure: it deletes and closes the queue before it throws, so the
// caller must not use the handle afterwards.
void StoreDeviceInstanceId(HANDLE queue, const std::wstring& name, const std::wstring& id)
{
    // A REG_SZ size is in bytes and counts the closing null: an ID of 10 characters gives (10 + 1)
    // * 2 = 22.
    const DWORD bytes = static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t));
    const DWORD result =
        SetPrinterDataExW(queue, L"PnPData", L"DeviceInstanceId", REG_SZ,
                          reinterpret_cast<BYTE*>(const_cast<wchar_t*>(id.c_str())), bytes);
    if (result != ERROR_SUCCESS) {
        DeletePrinter(queue);
        ClosePrinter(queue);
        Fail("SetPrinterDataExW", name, result);
    }
}

// Where the spooler keeps its queues; a half-made queue can only be removed here.
constexpr const wchar_t* QueuesKey = L"System\\CurrentControlSet\\Control\\Print\\Printers";

// Removes the queue's key with everything below it. Failures are ignored, as the key may not exist
// and a destructor calls this.
void DeleteQueueKey(const std::wstring& name)
{
    HKEY queues = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, QueuesKey, 0, KEY_ALL_ACCESS, &queues) != ERROR_SUCCESS) {
        return;
    }
    RegDeleteTreeW(queues, name.c_str());
    RegCloseKey(queues);
}

// Tells a working queue from a half-made one, so that the stale search spares ordinary queues that
// share the prefix.
bool CanBeOpened(const std::wstring& name)
{
    HANDLE queue = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &queue, nullptr)) {
        return false;
    }
    ClosePrinter(queue);
    return true;
}

// Unopenable queues under prefix that an earlier run left behind when it died.
void DeleteStaleUnopenableQueues(const std::wstring& prefix)
{
    HKEY queues = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, QueuesKey, 0, KEY_READ, &queues) != ERROR_SUCCESS) {
        return;
    }
    // Names are collected first and deleted after the loop, because deleting a key while
    // enumerating shifts the indexes and would skip some.
    std::vector<std::wstring> stale;
    wchar_t key[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExW overwrites this with the length of the name it found, so it must be set
        // back to the full buffer size each round.
        DWORD length = 256;
        if (RegEnumKeyExW(queues, i, key, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        const std::wstring name(key, length);
        if (name.compare(0, prefix.size(), prefix) == 0 && !CanBeOpened(name)) {
            stale.push_back(name);
        }
    }
    RegCloseKey(queues);
    for (const auto& name : stale) {
        DeleteQueueKey(name);
    }
}

} // namespace

const std::wstring& TestDriverName()
{
    // Static, because callers get a reference to it and it must outlive them.
    static const std::wstring name = L"TP7xx Test Driver";
    static std::once_flag added;
    // If the registration throws, the flag stays unset and the next call tries again.
    std::call_once(added, [] {
        // wineps.drv is in every Wine prefix; the spooler only needs the files to exist.
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<wchar_t*>(name.c_str());
        driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
        driver.pDataFile = const_cast<wchar_t*>(L"wineps.drv");
        driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
        if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&driver))) {
            Fail("AddPrinterDriverW", name, GetLastError());
        }
    });
    return name;
}

std::wstring UniqueQueueName(const std::wstring& prefix)
{
    std::wstring result = prefix;
    // Outside a running test there is no test info, and the name is just the prefix and the
    // process ID.
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        result += L" " + quor::common::Utf8ToWide(test->test_suite_name(),
                                                  std::strlen(test->test_suite_name()));
        result += L"." + quor::common::Utf8ToWide(test->name(), std::strlen(test->name()));
    }
    // Parameterised test names hold '/', which a queue name must not.
    for (auto& c : result) {
        // With prefix "Q", suite "Ports/Find", test "Opens/0" and process 420, the result is "Q
        // Ports_Find.Opens_0 420".
        if (c == L'/' || c == L'\\' || c == L',') {
            c = L'_';
        }
    }
    return result + L" " + std::to_wstring(GetCurrentProcessId());
}

ScopedPrintQueue::ScopedPrintQueue(std::wstring name, std::wstring portName,
                                   std::wstring driverName,
                                   std::optional<std::wstring> pnpDeviceInstanceId,
                                   std::uint32_t attributes)
    : name(std::move(name)), handle(nullptr)
{
    // The parameter of the same name has been moved from, so the member must be named through
    // this.
    DeleteExisting(this->name);
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<wchar_t*>(this->name.c_str());
    info.pPortName = const_cast<wchar_t*>(portName.c_str());
    info.pDriverName = const_cast<wchar_t*>(driverName.c_str());
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    info.Attributes = attributes;
    handle = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (handle == nullptr) {
        Fail("AddPrinterW", this->name, GetLastError());
    }
    if (pnpDeviceInstanceId) {
        StoreDeviceInstanceId(handle, this->name, *pnpDeviceInstanceId);
    }
}

ScopedPrintQueue::~ScopedPrintQueue()
{
    if (!DeletePrinter(handle)) {
        std::fprintf(stderr, "DeletePrinter(%s) failed with error %lu\n",
                     quor::common::WideToUtf8(name).c_str(), GetLastError());
    }
    ClosePrinter(handle);
}

ScopedUnopenablePrintQueue::ScopedUnopenablePrintQueue(const std::wstring& prefix)
    : name(UniqueQueueName(prefix))
{
    // The added space matches how UniqueQueueName joins its parts: prefix "Q" finds "Q Ports.Opens
    // 420" but not "Q2 Ports.Opens 420".
    DeleteStaleUnopenableQueues(prefix + L" ");
    PRINTER_INFO_2W info{};
    // pDatatype stays null here; that is what makes the spooler leave the queue half made.
    info.pPrinterName = const_cast<wchar_t*>(this->name.c_str());
    info.pPortName = const_cast<wchar_t*>(L"USB001");
    info.pDriverName = const_cast<wchar_t*>(TestDriverName().c_str());
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.Attributes = QueueAttributeLocal;
    HANDLE queue = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    // Read at once, before another call can replace the error.
    const DWORD error = GetLastError();
    if (queue != nullptr) {
        // This spooler made a whole queue after all; it would not serve the test.
        DeletePrinter(queue);
        ClosePrinter(queue);
        Fail("AddPrinterW without data type unexpectedly succeeded", this->name, 0);
    }
    // This error (1801) is the wanted outcome. After any other, a partly written key is removed
    // before the throw.
    if (error != ERROR_INVALID_PRINTER_NAME) {
        DeleteQueueKey(this->name);
        Fail("AddPrinterW", this->name, error);
    }
}

ScopedUnopenablePrintQueue::~ScopedUnopenablePrintQueue() { DeleteQueueKey(name); }

} // namespace tp7xx::test
