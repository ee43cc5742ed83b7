// A log call must not touch the heap: this binary counts every operator new while a flag is set.
#include "common/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

class NullSink : public quor::common::ILogger {
public:
    void WriteError(const wchar_t* t) override { last = t; }
    void WriteWarning(const wchar_t* t) override { last = t; }
    void WriteInformation(const wchar_t* t) override { last = t; }
    const wchar_t* last = nullptr;
};
} // namespace

void* operator new(std::size_t size)
{
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(LogAllocationTest, LogCallsAllocateNothing)
{
    NullSink sink;
    quor::common::Log::AddLogger(&sink);
    const std::wstring longText(5000, L'y');
    counting = true;
    quor::common::Log::LogError(L"UsbPrintDevice::WriteBytes(%s) failed: %s", L"\\\\?\\usb#1",
                                L"The device is not ready.");
    quor::common::Log::LogWarning(L"%s", longText.c_str());
    quor::common::Log::LogInformation(L"count %d, code %x", 2, 0x1fu);
    counting = false;
    quor::common::Log::RemoveLogger(&sink);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_NE(sink.last, nullptr);
}
