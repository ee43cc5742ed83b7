/*
 * Asks the Windows spooler for one queue's driver and port, and for the names of the queues it
 * lists. Both queries take two steps: a call without a buffer tells how many bytes are needed, and
 * a second call fills a buffer of that size. The texts in the answer are pointers, so they are
 * copied into strings before the buffer goes. A failed step leaves empty members or an empty list.
 */
#include "native/spooler_info.h"

#include "common/log.h"
#include "common/win32_error.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace quor::native {
namespace {

// Closes an opened queue exactly once, on every path out of the query.
class PrinterHandle {
public:
    PrinterHandle() = default;
    ~PrinterHandle()
    {
        // A destructor has no result to give, so a failed close is only logged. The error code is
        // read first, before another system call can replace it.
        if (handle != nullptr && !ClosePrinter(handle)) {
            const std::uint32_t error = common::Win32Error::LastError();
            common::Log::LogWarning(L"SpoolerInfo::~PrinterHandle() ClosePrinter failed: %s",
                                    common::Win32Error::GetWin32ErrorText(error).c_str());
        }
    }
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;

    // Keeps the handle only when the queue opened: whatever a failed call left in its output
    // must never be closed later.
    bool Open(const wchar_t* printerName)
    {
        HANDLE opened = nullptr;
        if (OpenPrinterW(const_cast<wchar_t*>(printerName), &opened, nullptr) == FALSE) {
            return false;
        }
        handle = opened;
        return true;
    }
    HANDLE Get() const { return handle; }

private:
    HANDLE handle = nullptr;
};

// A std::wstring must not be built from a null pointer.
std::wstring TextOrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

} // namespace

void SpoolerInfo::QuerySpooler(const wchar_t* printerName)
{
    PrinterHandle printer;
    if (!printer.Open(printerName)) {
        return;
    }
    DWORD needed = 0;
    // This call is expected to fail for lack of a buffer, so its result is ignored and only the
    // size counts.
    GetPrinterW(printer.Get(), 2, nullptr, 0, &needed);
    if (needed == 0) {
        return;
    }
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer.Get(), 2, buffer.data(), needed, &needed)) {
        return;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    driverName = TextOrEmpty(info->pDriverName);
    portName = TextOrEmpty(info->pPortName);
}

// The search is case-sensitive and matches anywhere: "USB001" is a USB port, an empty port name is
// not.
bool SpoolerInfo::IsUsbPort() const { return portName.find(L"USB") != std::wstring::npos; }

std::vector<std::wstring> ListPrintQueues()
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<std::wstring> names;
    if (needed == 0) {
        return names;
    }
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        return names;
    }
    const auto* queues = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (queues[i].pPrinterName != nullptr) {
            names.emplace_back(queues[i].pPrinterName);
        }
    }
    return names;
}

} // namespace quor::native
