// Writing a network configuration through a print queue: the boundary's own call confirms it,
// after its two-second pause before the first read-back.
#include "fakes/tools/queue_printer_win32.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using tp7xx::test::CliQueueTest;
using tp7xx::test::CliRun;

TEST_F(CliQueueTest, EthernetSetThroughTheQueueIsConfirmed)
{
    std::vector<std::uint8_t> record(61, 0);
    record[0] = 0x05;
    record[60] = 0x77;
    const std::string path = testing::TempDir() + "tp7xx-cli-queue-record";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), 61);

    const CliRun run = Run({"ethernet", "set", queueName, path});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "writing the record; confirming with up to 15 read-backs 2 s apart\n"
                       "read-back 1 of 15: agrees\n"
                       "result 0: written and confirmed by a read-back\n");
    const auto current = engine.CurrentNetworkConfiguration();
    EXPECT_EQ(std::vector<std::uint8_t>(current.begin(), current.end()), record);
}

} // namespace
