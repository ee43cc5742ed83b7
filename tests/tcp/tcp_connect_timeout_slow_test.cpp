// A printer that never completes the connection must not hold the caller forever.
#include "common/tcp_print_device.h"

#include "common/exception.h"
#include "fakes/loopback_printer.h"
#include "fakes/test_addresses.h"
#include "tcp/time_out_message.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using quor::common::TcpPrintDevice;
using tp7xx::test::LoopbackPrinter;
using tp7xx::test::TestAddress;
using tp7xx::test::TimedOutMessage;
using tp7xx::test::WideTestAddress;

TEST(TcpPrintDeviceTimeout, ConnectionThatNeverCompletesEndsAfterTheBound)
{
    // A listener that never accepts and whose queue holds one connection: the system drops the
    // handshake of every further one, so that connect waits for an answer that never comes.
    LoopbackPrinter printer(TestAddress(21), 0);
    TcpPrintDevice first(WideTestAddress(21));

    const auto start = Clock::now();
    try {
        TcpPrintDevice second(WideTestAddress(21));
        FAIL() << "the second connection was made";
    } catch (const quor::common::PrintDeviceConnectionException& error) {
        EXPECT_EQ(error.Source(), L"TcpPrintDevice::TcpPrintDevice()");
        EXPECT_EQ(error.Message(), TimedOutMessage);
    }
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(9500));
    EXPECT_LE(waited, std::chrono::seconds(25));
}

} // namespace
