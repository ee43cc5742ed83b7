// The busy case as the device operations meet it: the full 5000 ms wait against another process.
#include "lcl/lock/printer_access_synchronizer.h"

#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::HolderProcess;
using tp7xx::test::QueueNamed;
using tp7xx::test::UniqueQueueName;

TEST(PrinterAccessSynchronizerSlow, BusyPrinterFailsAfterTheWaitWhileAnotherIsFree)
{
    const std::wstring name = UniqueQueueName(L"busy");
    // The 30000 ms hold outlasts the 5000 ms wait, so the printer cannot come free midway, and
    // reading "locked" first makes sure it is held before the clock starts.
    HolderProcess holder(name, 30000);
    ASSERT_EQ(holder.ReadLine(), "locked");

    const auto start = Clock::now();
    try {
        PrinterAccessSynchronizer lock(QueueNamed(name), 5000);
        FAIL() << "the lock was taken while another process held it";
    } catch (const quor::lcl::PrinterBuzyException& error) {
        EXPECT_EQ(error.Message(), tp7xx::test::BusyMessage(name, 5000));
        EXPECT_EQ(error.Source(), L"PrinterAccessSynchronizer()");
    }
    const auto waited = Clock::now() - start;
    // A wait that gave up early would end below 4900 ms, and one that started over after its
    // timeout would take about 10000 ms and pass the upper bound.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LE(waited, std::chrono::milliseconds(9000));

    // The holder still has the first printer, so a lock shared between names would time out here.
    const auto otherStart = Clock::now();
    PrinterAccessSynchronizer other(QueueNamed(UniqueQueueName(L"busy other")), 5000);
    EXPECT_LE(Clock::now() - otherStart, std::chrono::milliseconds(1000));
}

} // namespace
