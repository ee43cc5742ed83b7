/*
 * Checks that SpoolerInfo gives the driver and port of a real spooler queue, and empty strings for
 * a name the spooler does not know or an empty one.
 */
#include "lcl/discovery/spooler_info.h"
#include "fakes/print_queue_win32.h"

#include <gtest/gtest.h>

namespace {

using quor::native::SpoolerInfo;
using tp7xx::test::ScopedPrintQueue;
using tp7xx::test::TestDriverName;
using tp7xx::test::UniqueQueueName;

TEST(SpoolerInfoTest, ReadsTheDriverAndPortOfAQueue)
{
    ScopedPrintQueue queue(UniqueQueueName(L"tp7xx spooler "), L"USB007");
    const SpoolerInfo info(queue.Name().c_str());
    EXPECT_EQ(TestDriverName(), info.driverName);
    EXPECT_EQ(L"USB007", info.portName);
}

TEST(SpoolerInfoTest, UnknownAndEmptyNamesGiveEmptyMembers)
{
    for (const wchar_t* name : {L"tp7xx no such queue", L""}) {
        const SpoolerInfo info(name);
        EXPECT_EQ(L"", info.driverName);
        EXPECT_EQ(L"", info.portName);
    }
}

} // namespace
