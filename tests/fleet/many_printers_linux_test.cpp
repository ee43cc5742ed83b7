// A round of more than a thousand printers, every connect queued in one turn of the loop before
// the loop hands them to the system: each request must still point at memory that stays where it
// is until the system has read it. Run under AddressSanitizer, freed memory is overwritten at
// once, so a request that points at a freed copy of its address dials no printer at all.
#include "tests/fleet/fleet_fixture.h"

#include "common/descriptor_limit.h"
#include "sim/tcp_server.h"

#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Freed memory is filled at once (up to 1 MiB of each block), so that whatever still reads it
// reads what no address holds.
extern "C" const char* __asan_default_options() // NOLINT(readability-identifier-naming)
{
    return "max_free_fill_size=1048576:free_fill_byte=85";
}
#endif

namespace tp7xx::test {
namespace {

using quor::fleet::Fleet;
using quor::fleet::FleetOptions;

class ManyPrinters : public ::testing::TestWithParam<quor::fleet::Backend> {};

TEST_P(ManyPrinters, EveryConnectOfARoundDialsItsOwnPrinter)
{
    constexpr int Count = 1100;
    // Each printer takes a listener, a connection on each side and its lock's files.
    quor::common::DescriptorUse use;
    quor::common::RaiseDescriptorLimit(use);
    if (use.softLimit < 6 * Count) {
        GTEST_SKIP() << "the descriptor limit (" << use.softLimit << ") is too low here";
    }
    std::vector<std::unique_ptr<sim::Engine>> engines;
    std::vector<sim::TcpServer::Printer> printers;
    for (int i = 0; i < Count; ++i) {
        engines.push_back(std::make_unique<sim::Engine>());
        sim::StatusRecord record{};
        record[1] = static_cast<std::uint8_t>(i & 0xFF); // tells the printers apart
        record[2] = static_cast<std::uint8_t>(i >> 8);
        engines.back()->SetStatus(record);
        // 250 addresses a block, in blocks of their own (the fixture's printers are in block 0).
        printers.push_back({TestAddress(i % 250 + 1, 1 + i / 250), engines.back().get()});
    }
    const sim::TcpServer server(printers);

    FleetOptions options;
    options.backend = GetParam();
    Fleet fleet(options);
    std::map<quor::fleet::TargetId, int> printerOf;
    for (int i = 0; i < Count; ++i) {
        printerOf[fleet.Add(HostTarget(printers[static_cast<std::size_t>(i)].address))] = i;
    }
    const Results results = PollOnce(fleet, 60000);
    ASSERT_EQ(static_cast<std::size_t>(Count), results.size());
    std::size_t failed = 0;
    for (const auto& [id, polls] : results) {
        const quor::fleet::PollResult& result = polls.front();
        const int i = printerOf.at(id);
        if (!result.Ok()) {
            if (++failed <= 5) {
                ADD_FAILURE() << printers[static_cast<std::size_t>(i)].address << ": "
                              << result.failure.message;
            }
            continue;
        }
        EXPECT_EQ(RecordOf(*engines[static_cast<std::size_t>(i)]), RecordOf(result))
            << "the record of another printer";
    }
    EXPECT_EQ(0u, failed);
}

INSTANTIATE_TEST_SUITE_P(Backends, ManyPrinters, ::testing::ValuesIn(TestedBackends()),
                         BackendText);

} // namespace
} // namespace tp7xx::test
