// The queue helper itself: other folders rely on it making exactly the queue they describe.
#include "fakes/print_queue_win32.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <vector>

namespace tp7xx::test {
namespace {

// Checks the queue helpers against the real Windows spooler: what they create, what they clear
// away first and that nothing remains once they go out of scope. Two views of the spooler are
// used, because a half-made queue shows up in the listing but cannot be opened. Opening by name
// therefore serves for ordinary queues, and the listing for unopenable ones. Inner blocks end a
// helper's lifetime before the test looks for its queue again.
bool QueueExists(const std::wstring& name)
{
    HANDLE queue = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &queue, nullptr)) {
        return false;
    }
    ClosePrinter(queue);
    return true;
}

// Asks for the size needed, then fetches the records at level 4. The name pointers refer into the
// buffer, so each name is copied into a string before the buffer is freed. If the second call
// fails, the list comes back empty.
std::vector<std::wstring> ListedQueues()
{
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::wstring> names;
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        const auto* queues = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            names.emplace_back(queues[i].pPrinterName ? queues[i].pPrinterName : L"");
        }
    }
    return names;
}

TEST(ScopedPrintQueue, StoresTheDeviceInstanceIdAndRemovesTheQueue)
{
    const auto name = UniqueQueueName(L"tp7xx-discovery");
    {
        ScopedPrintQueue queue(name, L"USB001", TestDriverName(),
                               L"USBPRINT\\QUOR\\7&1A2B&0&USB001");
        HANDLE handle = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &handle, nullptr));
        // The value is read back through the spooler, from the PnPData key, rather than from
        // anything the helper remembers. The size passed below is in bytes, not characters.
        wchar_t value[260] = {};
        DWORD type = REG_SZ;
        DWORD needed = 0;
        EXPECT_EQ(ERROR_SUCCESS,
                  GetPrinterDataExW(handle, L"PnPData", L"DeviceInstanceId", &type,
                                    reinterpret_cast<BYTE*>(value), sizeof value, &needed));
        EXPECT_STREQ(L"USBPRINT\\QUOR\\7&1A2B&0&USB001", value);

        DWORD size = 0;
        // This call only obtains the size; the record and the strings it points to share one
        // buffer, so info has to outlive details.
        GetPrinterW(handle, 2, nullptr, 0, &size);
        std::vector<BYTE> info(size);
        ASSERT_TRUE(GetPrinterW(handle, 2, info.data(), size, &size));
        const auto* details = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        EXPECT_STREQ(L"USB001", details->pPortName);
        EXPECT_EQ(std::wstring(TestDriverName()), details->pDriverName);
        // Closed inside the block, so that this handle is not open when the helper removes the
        // queue.
        ClosePrinter(handle);
    }
    EXPECT_FALSE(QueueExists(name));
}

TEST(ScopedUnopenablePrintQueue, IsListedButCannotBeOpenedAndIsRemoved)
{
    std::wstring name;
    {
        ScopedUnopenablePrintQueue queue(L"tp7xx-discovery-unopenable");
        // Copied out because the name is needed after the helper is gone.
        name = queue.Name();
        const auto listed = ListedQueues();
        // Both halves matter: the queue is listed exactly once, and opening it by that same name
        // fails.
        EXPECT_EQ(1, std::count(listed.begin(), listed.end(), name));
        HANDLE handle = nullptr;
        EXPECT_FALSE(OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &handle, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
    }
    const auto listed = ListedQueues();
    EXPECT_EQ(0, std::count(listed.begin(), listed.end(), name));
}

TEST(ScopedUnopenablePrintQueue, OneLeftBehindByACrashedRunIsRemovedFirst)
{
    // What a run that died leaves behind: the half-made queue, under another process ID.
    const std::wstring staleName = L"tp7xx-discovery-stale Crashed.Run 999999";
    // Unlike the record in the next test, this one sets no pDatatype. AddPrinterW then returns
    // null and still leaves a listed queue, as the two assertions below establish before the
    // helper runs.
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<wchar_t*>(staleName.c_str());
    info.pPortName = const_cast<wchar_t*>(L"USB001");
    info.pDriverName = const_cast<wchar_t*>(TestDriverName().c_str());
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.Attributes = QueueAttributeLocal;
    ASSERT_EQ(nullptr, AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
    auto listed = ListedQueues();
    ASSERT_EQ(1, std::count(listed.begin(), listed.end(), staleName));

    // The stale name begins with this same prefix, and that is enough for the constructor to
    // remove it even though the rest differs.
    ScopedUnopenablePrintQueue queue(L"tp7xx-discovery-stale");
    listed = ListedQueues();
    EXPECT_EQ(0, std::count(listed.begin(), listed.end(), staleName));
    // The cleanup must not take the helper's own new queue with it.
    EXPECT_EQ(1, std::count(listed.begin(), listed.end(), queue.Name()));
}

TEST(ScopedPrintQueue, ALeftOverQueueOfTheSameNameIsReplaced)
{
    const auto name = UniqueQueueName(L"tp7xx-discovery");
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<wchar_t*>(name.c_str());
    // A port other than the helper's, so the left-over queue differs from the one that replaces
    // it.
    info.pPortName = const_cast<wchar_t*>(L"USB009");
    info.pDriverName = const_cast<wchar_t*>(TestDriverName().c_str());
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    info.Attributes = QueueAttributeLocal;
    HANDLE leftOver = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(nullptr, leftOver);
    // The handle is released but the queue stays; closing does not delete it.
    ClosePrinter(leftOver);
    {
        // AddPrinterW refuses a name already in use, so the helper has to clear the old queue
        // before it can make its own.
        ScopedPrintQueue queue(name, L"USB001");
        EXPECT_TRUE(QueueExists(name));
    }
    EXPECT_FALSE(QueueExists(name));
}

} // namespace
} // namespace tp7xx::test
