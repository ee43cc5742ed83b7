// tp7xx_send_print_data sends the caller's block from where it lies: the library takes no copy
// of it on the way to the socket, so a block of several MiB costs the heap what a short one does.
#include "fakes/counting_new.h"

#include "capi/sim_host.h"
#include "fakes/test_addresses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CapiPrintData, TheCallersBlockIsSentWithoutACopy)
{
    tp7xx::test::SimulatedHost host(tp7xx::test::TestAddress(171));
    // A whole number of packets, so that the block gets its framing byte too.
    std::vector<std::uint8_t> block(4u << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }

    int result = 0;
    std::size_t allocated = 0;
    {
        tp7xx::test::AllocationCount count;
        result = tp7xx_send_print_data(host.Handle(), block.data(), block.size(), nullptr, nullptr);
        allocated = count.Bytes();
    }

    EXPECT_EQ(result, TP7XX_OK) << tp7xx_last_error();
    EXPECT_LT(allocated, 64u << 10);
    ASSERT_TRUE(host.Engine().WaitForCompletedExchanges(1, std::chrono::seconds(5)));
    const auto received = host.Engine().PrintData();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], block);
}

} // namespace
