// A log call must not touch the heap.
#include "fakes/counting_new.h"

#include "common/log.h"

#include <gtest/gtest.h>

namespace {

class NullSink : public quor::common::ILogger {
public:
    // Keeping just the pointer costs no allocation, so the sink adds nothing to the count.
    void WriteError(const wchar_t* t) override { last = t; }
    void WriteWarning(const wchar_t* t) override { last = t; }
    void WriteInformation(const wchar_t* t) override { last = t; }
    const wchar_t* last = nullptr;
};

} // namespace

TEST(LogAllocationTest, LogCallsAllocateNothing)
{
    NullSink sink;
    quor::common::Log::AddLogger(&sink);
    // Built before the counting starts, since a string of this length allocates by itself.
    const std::wstring longText(5000, L'y');
    // Lives outside the block so that the assertions, which may allocate, come after the count is
    // taken.
    int allocations = 0;
    {
        tp7xx::test::AllocationCount count;
        quor::common::Log::LogError(L"UsbPrintDevice::WriteBytes(%s) failed: %s", L"\\\\?\\usb#1",
                                    L"The device is not ready.");
        quor::common::Log::LogWarning(L"%s", longText.c_str());
        quor::common::Log::LogInformation(L"count %d, code %x", 2, 0x1fu);
        allocations = count.Value();
    }
    quor::common::Log::RemoveLogger(&sink);
    EXPECT_EQ(allocations, 0);
    // Shows that the lines reached the sink; a log that dropped them would also count 0.
    EXPECT_NE(sink.last, nullptr);
}
