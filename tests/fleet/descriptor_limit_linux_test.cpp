// The descriptor limit, met on purpose: a connection the limit stops says which limit and how to
// raise it (the device class's error, the C API's code and message, the tool's words), and the
// engine polls every printer under a tight limit by putting fewer in flight, none failing.
#include "tests/fleet/fleet_fixture.h"

#include "common/exception.h"
#include "common/tcp_print_device.h"
#include "native/export/tp7xx.h"

#include <cstring>
#include <fcntl.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace tp7xx::test {
namespace {

using quor::fleet::Fleet;
using quor::fleet::FleetOptions;

// Every descriptor the process may still open, taken (as another part of a host could), and
// given back.
std::vector<int> TakeEveryDescriptor()
{
    std::vector<int> taken;
    for (int fd = dup(0); fd >= 0; fd = dup(0)) {
        taken.push_back(fd);
    }
    return taken;
}

void GiveBack(std::vector<int>& taken)
{
    for (const int fd : taken) {
        close(fd);
    }
    taken.clear();
}

TEST(DescriptorLimit, AConnectionItStopsSaysWhichLimitAndHowToRaiseIt)
{
    FleetPrinter printer(90);
    tp7xx_printer* handle = nullptr;
    ASSERT_EQ(TP7XX_OK, tp7xx_open_host(printer.address.c_str(), &handle));
    std::string message;
    std::uint8_t record[TP7XX_STATUS_LENGTH];
    // Each path once while descriptors are free: the sanitizers' runtime learns the types it
    // checks then, and needs no descriptor for them later.
    ASSERT_EQ(TP7XX_OK, tp7xx_read_status(handle, record, sizeof record));
    tp7xx_printer* refusing = nullptr;
    ASSERT_EQ(TP7XX_OK, tp7xx_open_host(FleetAddress(89).c_str(), &refusing));
    EXPECT_EQ(TP7XX_ERROR_CONNECTION, tp7xx_read_status(refusing, record, sizeof record));
    tp7xx_close(refusing);
    std::vector<int> taken = TakeEveryDescriptor();
    try {
        quor::common::TcpPrintDevice device(Wide(printer.address));
    } catch (const quor::common::PrintDeviceConnectionException& error) {
        message = quor::common::WideToUtf8(error.Message());
    }
    const int code = tp7xx_read_status(handle, record, sizeof record);
    const std::string lastError = tp7xx_last_error();
    GiveBack(taken);
    tp7xx_close(handle);

    EXPECT_NE(std::string::npos, message.find("descriptor limit reached")) << message;
    EXPECT_NE(std::string::npos, message.find("ulimit -n")) << message;
    EXPECT_EQ(TP7XX_ERROR_SYSTEM, code);
    EXPECT_NE(std::string::npos, lastError.find("descriptor limit reached")) << lastError;
}

TEST(DescriptorLimit, TheEngineWaitsForADescriptorInsteadOfFailing)
{
    std::vector<std::unique_ptr<FleetPrinter>> printers;
    for (int n = 91; n < 103; ++n) {
        printers.push_back(std::make_unique<FleetPrinter>(n));
    }
    for (const auto backend : TestedBackends()) {
        SCOPED_TRACE(BackendText({backend, 0}));
        FleetOptions options;
        options.backend = backend;
        Fleet fleet(options);
        for (const auto& printer : printers) {
            fleet.Add(HostTarget(printer->address));
        }
        // Every printer's lock files first: they stay open.
        PollOnce(fleet);
        // With the first result, something else in the process takes every descriptor left,
        // and gives them back a moment later: the polls wait, none fails.
        std::vector<int> taken;
        std::atomic<bool> allTaken{false};
        std::thread giveBack([&] {
            while (!allTaken.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            GiveBack(taken);
        });
        Results results;
        fleet.PollRound(std::chrono::seconds(20), [&](const quor::fleet::PollResult& result) {
            results[result.target].push_back(result);
            if (!allTaken.load()) {
                taken = TakeEveryDescriptor();
                allTaken = true;
            }
        });
        giveBack.join();
        ASSERT_EQ(printers.size(), results.size());
        for (const auto& [id, polls] : results) {
            EXPECT_TRUE(polls.front().Ok()) << polls.front().failure.message;
        }
    }
}

} // namespace
} // namespace tp7xx::test
