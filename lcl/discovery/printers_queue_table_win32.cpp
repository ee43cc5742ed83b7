/*
 * Finds the print queue for a device instance ID by reading the Windows spooler's queues step by
 * step. A lookup first tries the IDs already read, then reads on from where the previous lookup
 * stopped, listing the queues beforehand if that has not happened yet. Position, IDs read and a
 * fatal error are kept in the table between calls, so lookups change it and nothing here locks it.
 */
#include "lcl/discovery/printers_queue_table.h"

#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/win32_error.h"
#include "lcl/discovery/print_queue_handle.h"

#include <windows.h>
#include <winspool.h>

#include <cwchar>
#include <cwctype>

namespace quor::lcl {
namespace {

constexpr const wchar_t* Source = L"GetPrinterNameByDeviceInstanceId()";
// Counted in characters; the spooler is told the size in bytes, 260 * 2 = 520.
constexpr DWORD DeviceInstanceIdLength = 260;

// Instance IDs are equal ignoring case when their characters are, each lowered as _wcsicmp
// lowers it.
std::wstring IdKey(const std::wstring& id)
{
    std::wstring key = id;
    for (wchar_t& c : key) {
        c = static_cast<wchar_t>(towlower(c));
    }
    return key;
}

} // namespace

common::Option<std::wstring> PrintQueueTable::GetPrinterNameByDeviceInstanceId(
    const std::wstring& deviceInstanceId)
{
    // Asked before failure is looked at, so queues read before an error are still found after it.
    auto name = FindRead(deviceInstanceId);
    try {
        // Once failure is set, no later lookup lists or opens anything again.
        if (!name && !failure) {
            name = ReadOnUntilFound(deviceInstanceId);
        }
    } catch (const common::Exception& error) {
        failure = error.Message();
    }
    if (name) {
        return common::Option<std::wstring>::Some(*name);
    }
    if (failure) {
        // The search stopped at the same place for every printer that got this far.
        common::Log::LogWarning(L"GetPrinterNameByDeviceInstanceId() for '%s' failed: %s",
                                deviceInstanceId.c_str(), failure->c_str());
    }
    return common::Option<std::wstring>::None();
}

std::optional<std::wstring> PrintQueueTable::FindRead(const std::wstring& deviceInstanceId) const
{
    const auto found = readById.find(IdKey(deviceInstanceId));
    if (found == readById.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::wstring> PrintQueueTable::ReadOnUntilFound(const std::wstring& deviceInstanceId)
{
    if (!listed) {
        ListLocalQueues();
    }
    const std::wstring wanted = IdKey(deviceInstanceId);
    while (nextToRead < localQueues.size()) {
        // The position moves on before the queue is read, so a queue is not opened a second time
        // even if reading it throws.
        const std::wstring& name = localQueues[nextToRead++];
        const auto storedId = ReadQueue(name);
        if (!storedId) {
            continue;
        }
        const std::wstring key = IdKey(*storedId);
        // With queues A, B and C, a lookup of B's ID reads A and B and leaves nextToRead at 2. A
        // later lookup of A's ID is answered from this map, and one for an unknown ID opens only
        // C.
        readById.emplace(key, name);
        if (key == wanted) {
            return name;
        }
    }
    return std::nullopt;
}

void PrintQueueTable::ListLocalQueues()
{
    DWORD needed = 0;
    DWORD count = 0;
    // The first call only asks for the size. It fails with ERROR_INSUFFICIENT_BUFFER when there
    // are queues to list and succeeds with needed at 0 when there are none.
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count)) {
        const std::uint32_t error = common::Win32Error::LastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            common::LogAndThrow(common::Win32Error(error, Source));
        }
    }
    // Holds the structures and also the strings they point to, so it has to live until the names
    // are copied below.
    std::vector<BYTE> buffer(needed, 0);
    common::Win32Error::Check(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4,
                                            buffer.empty() ? nullptr : buffer.data(), needed,
                                            &needed, &count),
                              Source);
    const auto* queues = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        // Queues of other machines are never opened: their spooler may be far away or gone.
        if ((queues[i].Attributes & PRINTER_ATTRIBUTE_LOCAL) != 0 &&
            queues[i].pPrinterName != nullptr) {
            localQueues.emplace_back(queues[i].pPrinterName);
        }
    }
    // Set last, so that a listing that threw does not count as done.
    listed = true;
}

std::optional<std::wstring> PrintQueueTable::ReadQueue(const std::wstring& name) const
{
    // One more character than handed over, so that a value that fills the buffer still ends.
    wchar_t value[DeviceInstanceIdLength + 1] = {};
    DWORD type = REG_SZ;
    DWORD needed = 0;
    DWORD result = ERROR_SUCCESS;
    {
        PrintQueueHandle queue(L"GetPrinterNameByDeviceInstanceId(): ClosePrinter failed: %s");
        // A queue that cannot be opened throws and ends the whole search, whereas one whose data
        // cannot be read is merely skipped.
        common::Win32Error::Check(queue.Open(name.c_str()), Source);
        // Returns its error code directly instead of through the last error, so result stays valid
        // after the block has closed the queue.
        result = GetPrinterDataExW(queue.Get(), const_cast<wchar_t*>(L"PnPData"),
                                   const_cast<wchar_t*>(L"DeviceInstanceId"), &type,
                                   reinterpret_cast<BYTE*>(value),
                                   DeviceInstanceIdLength * sizeof(wchar_t), &needed);
    }
    // A stored ID too long for the buffer ends here as well, with ERROR_MORE_DATA, and is never
    // compared in part.
    if (result != ERROR_SUCCESS) {
        common::Log::LogInformation(L"GetPrinterNameByDeviceInstanceId(): unable to get printer "
                                    L"data for '%s': result code is %i, (%s)",
                                    name.c_str(), static_cast<int>(result),
                                    common::Win32Error::GetWin32ErrorText(result).c_str());
        return std::nullopt;
    }
    return std::wstring(value);
}

} // namespace quor::lcl
