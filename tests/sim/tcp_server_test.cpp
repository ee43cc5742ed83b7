// The TCP server over loopback, with a bare client of the tests' own.
#include "sim/tcp_server.h"
#include "tests/sim/raw_tcp_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace tp7xx::sim {
namespace {

using B = Bytes;
using test::RawTcpClient;
constexpr std::chrono::seconds Wait{5};

TEST(TcpServerTest, StatusRoundTripIsOneExchange)
{
    Engine engine;
    TcpServer server(engine, "127.0.0.200");
    {
        RawTcpClient client("127.0.0.200");
        client.Send({0x1B, 0x41, 0x00});
        B reply = client.Receive(32);
        ASSERT_EQ(reply.size(), 32u);
        StatusRecord expected = engine.State().status;
        EXPECT_EQ(reply, B(expected.begin(), expected.end()));
    }
    ASSERT_TRUE(engine.WaitForCompletedExchanges(1, Wait));
    EXPECT_EQ(engine.Exchanges(), (std::vector<B>{{0x1B, 0x41, 0x00}}));
    EXPECT_EQ(engine.OverlapCount(), 0u);
}

TEST(TcpServerTest, PrintDataEndsWithTheConnection)
{
    Engine engine;
    TcpServer server(engine, "127.0.0.201");
    B data(64, 0x77);
    {
        RawTcpClient client("127.0.0.201");
        client.Send({0x1B, 0x41, 0x01});
        ASSERT_EQ(client.Receive(32).size(), 32u);
        B framed = data;
        framed.push_back(0x00);
        client.Send(framed);
        client.Send({0x1B, 0x51});
    }
    ASSERT_TRUE(engine.WaitForCompletedExchanges(1, Wait));
    EXPECT_EQ(engine.PrintData(), (std::vector<B>{data}));
    EXPECT_EQ(engine.EndExchangeCount(), 1u);
}

TEST(TcpServerTest, CloseAfterNBytesClosesTheConnection)
{
    Engine engine;
    Faults faults;
    faults.closeAfterReplyBytes = 10;
    engine.SetFaults(faults);
    TcpServer server(engine, "127.0.0.202");
    RawTcpClient client("127.0.0.202");
    client.Send({0x1B, 0x41, 0x00});
    EXPECT_EQ(client.Receive(32).size(), 10u);
    EXPECT_TRUE(client.PeerClosed());
}

TEST(TcpServerTest, AResetComesInsteadOfTheReplyOrAtTheCut)
{
    struct Case {
        const char* name;
        std::optional<std::size_t> closeAfter;
        std::size_t replyBytes;
    };
    const Case cases[] = {{"at once", std::nullopt, 0}, {"after 10 bytes", 10, 10}};
    Engine engine;
    TcpServer server(engine, "127.0.0.206");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Faults faults;
        faults.reset = true;
        faults.closeAfterReplyBytes = c.closeAfter;
        engine.SetFaults(faults);
        RawTcpClient client("127.0.0.206");
        client.Send({0x1B, 0x41, 0x00});
        EXPECT_EQ(client.Receive(c.replyBytes).size(), c.replyBytes);
        EXPECT_TRUE(test::AbortiveCloseResets ? client.PeerReset() : client.PeerClosed());
    }
}

TEST(TcpServerTest, ADripSendsOneBytePerInterval)
{
    Engine engine;
    Faults faults;
    faults.dripIntervalMs = 5;
    engine.SetFaults(faults);
    TcpServer server(engine, "127.0.0.207");
    RawTcpClient client("127.0.0.207");
    const auto start = std::chrono::steady_clock::now();
    client.Send({0x1B, 0x41, 0x00});
    const StatusRecord expected = engine.State().status;
    EXPECT_EQ(client.Receive(32), B(expected.begin(), expected.end()));
    // A lower bound only: the server waits at least one interval before every byte.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(32 * 5));
}

TEST(TcpServerTest, OverlappingConnectionsAreFlagged)
{
    Engine engine;
    TcpServer server(engine, "127.0.0.203");
    {
        RawTcpClient first("127.0.0.203");
        first.Send({0x1B, 0x41, 0x00});
        ASSERT_EQ(first.Receive(32).size(), 32u);
        RawTcpClient second("127.0.0.203");
        second.Send({0x1B, 0x41, 0x00});
        ASSERT_EQ(second.Receive(32).size(), 32u);
        first.Send({0x1B, 0x56});
        ASSERT_EQ(first.Receive(48).size(), 48u);
    }
    ASSERT_TRUE(engine.WaitForCompletedExchanges(2, Wait));
    EXPECT_EQ(engine.OverlapCount(), 1u);
}

TEST(TcpServerTest, StopEndsASlowReplyAndRebindingWorks)
{
    Engine engine;
    Faults faults;
    faults.replyDelayMs = 60000;
    engine.SetFaults(faults);
    auto server = std::make_unique<TcpServer>(engine, "127.0.0.204");
    RawTcpClient client("127.0.0.204");
    client.Send({0x1B, 0x41, 0x00});
    for (int i = 0; i < 500 && engine.WireLog().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(engine.WireLog().size(), 3u);
    server->Stop(); // must not wait out the minute
    EXPECT_TRUE(client.PeerClosed());
    server.reset();
    engine.SetFaults({});
    TcpServer again(engine, "127.0.0.204");
    RawTcpClient next("127.0.0.204");
    next.Send({0x1B, 0x56});
    EXPECT_EQ(next.Receive(48).size(), 48u);
}

TEST(TcpServerTest, ServesIPv6Loopback)
{
    Engine engine;
    std::unique_ptr<TcpServer> server;
    try {
        server = std::make_unique<TcpServer>(engine, "::1", 9100);
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    RawTcpClient client("::1");
    client.Send({0x1B, 0x55});
    EXPECT_EQ(client.Receive(64).size(), 64u);
}

TEST(TcpServerTest, ABusyAddressIsReported)
{
    Engine engine;
    TcpServer server(engine, "127.0.0.205");
    EXPECT_THROW(TcpServer(engine, "127.0.0.205"), std::runtime_error);
    EXPECT_THROW(TcpServer(engine, "printer.local"), std::runtime_error);
}

} // namespace
} // namespace tp7xx::sim
