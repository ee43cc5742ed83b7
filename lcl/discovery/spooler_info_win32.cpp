/*
 * Asks the Windows spooler in two steps: a first call without a buffer learns the size in bytes, a
 * second fills a buffer of that size. The names are then copied into strings, because the records
 * only point to them.
 */
#include "lcl/discovery/spooler_info.h"

#include "lcl/discovery/print_queue_handle.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace quor::native {
namespace {

// Building a std::wstring from a null pointer is undefined, so null becomes the empty text.
std::wstring TextOrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

} // namespace

void SpoolerInfo::QuerySpooler(const wchar_t* printerName)
{
    lcl::PrintQueueHandle printer(L"SpoolerInfo::~PrinterHandle() ClosePrinter failed: %s");
    if (!printer.Open(printerName)) {
        return;
    }
    DWORD needed = 0;
    GetPrinterW(printer.Get(), 2, nullptr, 0, &needed);
    // The first call is expected to fail; only the size it reports counts.
    if (needed == 0) {
        return;
    }
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer.Get(), 2, buffer.data(), needed, &needed)) {
        return;
    }
    // The record's string pointers lead into the same buffer, so the names must be copied before
    // it goes.
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    driverName = TextOrEmpty(info->pDriverName);
    portName = TextOrEmpty(info->pPortName);
}

bool SpoolerInfo::IsUsbPort() const { return portName.find(L"USB") != std::wstring::npos; }

PrintQueueList ListSpoolerQueues()
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    PrintQueueList list;
    if (needed == 0) {
        return list;
    }
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        return list;
    }
    const auto* queues = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    // Only count tells how many records there are: needed also includes the strings stored with
    // them.
    for (DWORD i = 0; i < count; ++i) {
        if (queues[i].pPrinterName != nullptr) {
            list.names.emplace_back(queues[i].pPrinterName);
        }
    }
    return list;
}

} // namespace quor::native
