// tp7xx print reads its file once, into memory of its own, and sends it from there: the one
// allocation of the file's size is the read, and no copy follows it down to the socket.
#include "fakes/counting_new.h"

#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;

TEST(PrintAllocation, TheFileIsReadOnceAndSentFromWhereItWasRead)
{
    SimulatedPrinter printer(SimulatedPrinter::LoopbackAddress(14), "print-allocation");
    // A whole number of packets, so that the data gets its framing byte too.
    std::vector<std::uint8_t> data(4u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    const std::string path = testing::TempDir() + "tp7xx-print-allocation.prn";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));

    tp7xx::test::CliRun run;
    std::size_t allocated = 0;
    {
        tp7xx::test::AllocationCount count;
        run = RunTp7xx({"print", "--host", printer.Host(), path});
        allocated = count.Bytes();
    }

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_GE(allocated, data.size());
    EXPECT_LT(allocated, data.size() + (256u << 10));
    ASSERT_TRUE(printer.Engine().WaitForCompletedExchanges(1, std::chrono::seconds(5)));
    const auto received = printer.Engine().PrintData();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], data);
    std::remove(path.c_str());
}

} // namespace
