// One handle shared by several threads: every call succeeds, and the printer access lock keeps
// their exchanges apart.
#include "capi/sim_host.h"
#include "fakes/test_addresses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CapiThreadsTest, ThreadsSharingAHandleTakeTurnsAtThePrinter)
{
    tp7xx::test::SimulatedHost host(tp7xx::test::TestAddress(170));
    tp7xx_printer* const printer = host.Handle();

    constexpr int Threads = 4;
    constexpr int Reads = 5;
    // The threads only count here and the one check comes after the joins. The counter is atomic
    // because four threads raise it at once, and a read counts only if its text is right as well
    // as its status.
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < Reads; ++i) {
                tp7xx_status_info status;
                if (tp7xx_read_status_info(printer, &status) == TP7XX_OK &&
                    std::string(status.text11to21) == "TP720-0421") {
                    ++succeeded;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(succeeded, Threads * Reads);
    // Waits up to 5 s until the engine has completed 4 * 5 = 20 exchanges, so that the overlap
    // count read next covers the whole run.
    ASSERT_TRUE(host.Engine().WaitForCompletedExchanges(Threads * Reads, std::chrono::seconds(5)));
    EXPECT_EQ(host.Engine().OverlapCount(), 0u);
}

} // namespace
