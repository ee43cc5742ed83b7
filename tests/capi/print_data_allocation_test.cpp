// tp7xx_send_print_data sends the caller's block from where it lies: the library takes no copy
// of it on the way to the socket, so a block of several MiB costs the heap what a short one does.
#include "fakes/counting_new.h"

#include "native/export/tp7xx.h"

#include "fakes/sim_channel.h"
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

#ifdef _WIN32
const char* const Address = "127.0.0.176";
#else
const char* const Address = "127.0.0.171";
#endif

TEST(CapiPrintData, TheCallersBlockIsSentWithoutACopy)
{
    tp7xx::sim::Engine engine;
    const auto tcp = tp7xx::test::ServeOverTcp(engine, Address);
    tp7xx_printer* printer = nullptr;
    ASSERT_EQ(tp7xx_open_host(Address, &printer), TP7XX_OK) << tp7xx_last_error();
    // A whole number of packets, so that the block gets its framing byte too.
    std::vector<std::uint8_t> block(4u << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }

    int result = 0;
    std::size_t allocated = 0;
    {
        tp7xx::test::AllocationCount count;
        result = tp7xx_send_print_data(printer, block.data(), block.size(), nullptr, nullptr);
        allocated = count.Bytes();
    }
    tp7xx_close(printer);

    EXPECT_EQ(result, TP7XX_OK) << tp7xx_last_error();
    EXPECT_LT(allocated, 64u << 10);
    ASSERT_TRUE(engine.WaitForCompletedExchanges(1, std::chrono::seconds(5)));
    const auto received = engine.PrintData();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], block);
}

} // namespace
