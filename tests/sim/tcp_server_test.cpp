// The TCP server over loopback, with a bare client of the tests' own.
#include "sim/tcp_server.h"

#include "fakes/shared_endpoint.h"
#include "fakes/test_addresses.h"
#include "tests/sim/raw_tcp_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tp7xx::sim {
namespace {

using B = Bytes;
using test::RawTcpClient;
using tp7xx::test::ListenWhenFree;
using tp7xx::test::TestAddress;
// Bound for the waits on an engine's exchanges or on the server going idle, which can still be
// under way after the client has closed.
constexpr std::chrono::seconds Wait{5};

TEST(TcpServerTest, StatusRoundTripIsOneExchange)
{
    Engine engine;
    // Each test here takes an address number of its own, because the servers share one port and
    // tests running side by side would otherwise want the same listener.
    TcpServer server(engine, TestAddress(200));
    {
        // The inner scope destroys the client, and its connection with it, before the engine is
        // asked for a completed exchange.
        RawTcpClient client(TestAddress(200));
        client.Send({0x1B, 0x41, 0x00});
        B reply = client.Receive(32);
        ASSERT_EQ(reply.size(), 32u);
        // The expected bytes come from the engine's own state, so the test holds no copy of the
        // default record that could drift from it.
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
    TcpServer server(engine, TestAddress(201));
    B data(64, 0x77);
    {
        RawTcpClient client(TestAddress(201));
        client.Send({0x1B, 0x41, 0x01});
        ASSERT_EQ(client.Receive(32).size(), 32u);
        // The 64 data bytes fill a whole packet, so a framing zero follows and 65 bytes go out.
        // PrintData below must hold the 64 without it.
        B framed = data;
        framed.push_back(0x00);
        client.Send(framed);
        // No reply is read after this command: the client closes at once, and the engine must
        // still get all that was sent and see exactly one end of the exchange.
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
    TcpServer server(engine, TestAddress(202));
    RawTcpClient client(TestAddress(202));
    client.Send({0x1B, 0x41, 0x00});
    // Receive also returns short when its time runs out, so ten bytes alone do not prove a close;
    // the PeerClosed check that follows does.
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
    // Without a cut the reset replaces the whole reply, so no byte is expected; with a cut at 10,
    // ten of the 32 bytes arrive before it.
    const Case cases[] = {{"at once", std::nullopt, 0}, {"after 10 bytes", 10, 10}};
    Engine engine;
    TcpServer server(engine, TestAddress(206));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Faults faults;
        faults.reset = true;
        faults.closeAfterReplyBytes = c.closeAfter;
        // The server is already running, so this also checks that new faults apply to the next
        // connection without a restart.
        engine.SetFaults(faults);
        RawTcpClient client(TestAddress(206));
        client.Send({0x1B, 0x41, 0x00});
        // Exactly the expected bytes are asked for, which leaves the end of the connection unread
        // for the check on the next line.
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
    TcpServer server(engine, TestAddress(207));
    RawTcpClient client(TestAddress(207));
    // The clock starts before the request is sent, so the span covers all 32 waits: at 5 ms each,
    // at least 160 ms.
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
    TcpServer server(engine, TestAddress(203));
    {
        // The first client stays open while the second connects and is answered, which makes one
        // overlap. The first then sends another command, to show that its connection is still
        // served. Two exchanges are expected for three commands, because an exchange lasts as long
        // as its connection.
        RawTcpClient first(TestAddress(203));
        first.Send({0x1B, 0x41, 0x00});
        ASSERT_EQ(first.Receive(32).size(), 32u);
        RawTcpClient second(TestAddress(203));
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
    auto server = std::make_unique<TcpServer>(engine, TestAddress(204));
    RawTcpClient client(TestAddress(204));
    client.Send({0x1B, 0x41, 0x00});
    // Polls for at most 500 times 10 ms, about five seconds, until the request is in the log.
    // Stopping earlier could end the connection before the delayed reply is pending, and the test
    // would then prove nothing about the delay.
    for (int i = 0; i < 500 && engine.WireLog().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(engine.WireLog().size(), 3u);
    server->Stop(); // must not wait out the minute
    EXPECT_TRUE(client.PeerClosed());
    // The old server must be gone before the address is bound again.
    server.reset();
    // Clears the one-minute delay, which would outlast the 5000 ms that the next client waits for
    // its reply.
    engine.SetFaults({});
    TcpServer again(engine, TestAddress(204));
    RawTcpClient next(TestAddress(204));
    next.Send({0x1B, 0x56});
    EXPECT_EQ(next.Receive(48).size(), 48u);
}

TEST(TcpServerTest, ServesIPv6Loopback)
{
    Engine engine;
    // Declared outside the try block so that the server outlives it and is still listening when
    // the client connects.
    std::unique_ptr<TcpServer> server;
    try {
        // Port 9100 of ::1 is the machine's: another run's test may hold it a moment.
        server = ListenWhenFree([&] { return std::make_unique<TcpServer>(engine, "::1", 9100); });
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
    TcpServer server(engine, TestAddress(205));
    // The first server is still alive here, so its address is taken. The next line expects the
    // same exception type for a host name given in place of a numeric address.
    EXPECT_THROW(TcpServer(engine, TestAddress(205)), std::runtime_error);
    EXPECT_THROW(TcpServer(engine, "printer.local"), std::runtime_error);
}

// One server, many printers: the fleet's addresses are a block of their own, each with an engine
// of its own.
std::string FleetAddress(std::size_t n) { return TestAddress(static_cast<int>(n), 1); }

const B StatusRequest{0x1B, 0x41, 0x00};

// The reply expected under the garbage fault: each byte with all its bits flipped, so 0x80 becomes
// 0x7F. The complement is computed as an int, hence the cast back to a byte.
B Inverted(const StatusRecord& record)
{
    B bytes(record.begin(), record.end());
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(~byte);
    return bytes;
}

TEST(TcpServerFleetTest, EachPrinterAnswersWithItsOwnStateAndFaults)
{
    // One printer of the fleet: how its state is changed before the server starts, and what its
    // client must then see. The lambdas in the table capture nothing, so they convert to the plain
    // function pointer.
    struct Case {
        const char* name;
        void (*set)(PrinterState&);
        std::size_t replyBytes; // what arrives before the client gives up or the server closes
        bool inverted;
        bool closed;
    };
    const Case cases[] = {
        {"healthy", [](PrinterState&) {}, 32, false, false},
        {"printing", [](PrinterState& s) { s.SetPrintState(PrintState::Printing); }, 32, false,
         false},
        {"no media", [](PrinterState& s) { s.SetMedia(3); }, 32, false, false},
        {"garbage", [](PrinterState& s) { s.faults.garbage = true; }, 32, true, false},
        {"silent", [](PrinterState& s) { s.faults.neverAnswer = true; }, 0, false, false},
        {"cut", [](PrinterState& s) { s.faults.closeAfterReplyBytes = 10; }, 10, false, true},
    };
    // The engines are held by pointer so that the raw pointers in the printer list stay valid
    // while this vector grows. They are declared before the server and so are destroyed after it.
    std::vector<std::unique_ptr<Engine>> engines;
    std::vector<TcpServer::Printer> printers;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        PrinterState state = PrinterState::Default();
        cases[i].set(state);
        engines.push_back(std::make_unique<Engine>(state));
        printers.push_back({FleetAddress(i + 1), engines.back().get()});
    }
    TcpServer server(printers);
    // With several printers, the endpoint text names the first one in the list.
    EXPECT_EQ(server.Endpoint(), FleetAddress(1) + ":9100");

    // Every printer is asked before any is read, so each connection is open beside the others.
    std::vector<std::unique_ptr<RawTcpClient>> clients;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        clients.push_back(std::make_unique<RawTcpClient>(FleetAddress(i + 1)));
        clients.back()->Send(StatusRequest);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const StatusRecord record = engines[i]->State().status;
        // The silent printer uses up its whole wait, so it gets only 300 ms; the others return as
        // soon as their bytes or the close arrive.
        const B reply = clients[i]->Receive(32, c.replyBytes == 0 ? 300 : 5000);
        const B whole = c.inverted ? Inverted(record) : B(record.begin(), record.end());
        // The reply must be a prefix of the record: all 32 bytes for a healthy printer, the first
        // ten for the cut one, nothing for the silent one.
        EXPECT_EQ(reply, B(whole.begin(), whole.begin() + c.replyBytes));
        if (c.closed) {
            EXPECT_TRUE(clients[i]->PeerClosed());
        }
    }
    // Closing the clients ends their connections, so that each engine can report its exchange as
    // completed.
    clients.clear();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(engines[i]->WaitForCompletedExchanges(1, Wait));
        // The bytes went to that printer and no other.
        EXPECT_EQ(engines[i]->Exchanges(), std::vector<B>{StatusRequest});
    }
    // Row 1 is the printing printer: being asked for its status must not have changed its state.
    EXPECT_EQ(engines[1]->State().GetPrintState(), PrintState::Printing);
    EXPECT_TRUE(server.WaitUntilIdle(Wait));
}

TEST(TcpServerFleetTest, ASlowPrinterHoldsUpNoOther)
{
    PrinterState slowState = PrinterState::Default();
    slowState.faults.replyDelayMs = 60000;
    Engine slow(slowState);
    Engine fast;
    TcpServer server({{FleetAddress(11), &slow}, {FleetAddress(12), &fast}});
    RawTcpClient waiting(FleetAddress(11));
    waiting.Send(StatusRequest);
    // Waits until the slow printer has its request, so that its delay is running while the other
    // printer is used.
    for (int i = 0; i < 500 && slow.WireLog().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Each round opens a new connection and waits at most 5000 ms for its reply. A server that
    // slept through the slow printer's 60000 ms would fail the first round.
    for (int round = 0; round < 3; ++round) {
        RawTcpClient client(FleetAddress(12));
        client.Send(StatusRequest);
        EXPECT_EQ(client.Receive(32).size(), 32u);
    }
    // A zero timeout only looks: the slow reply must still be outstanding, or the rounds above did
    // not run beside it.
    EXPECT_TRUE(waiting.Receive(1, 0).empty());
    server.Stop(); // ends the minute's pause at once
    EXPECT_TRUE(waiting.PeerClosed());
    // Read without a wait: once Stop has returned, the three finished connections must already be
    // counted.
    EXPECT_EQ(fast.CompletedExchangeCount(), 3u);
}

// Hundreds of printers, each with a connection in flight at once, each answered with its own
// record, from a block of their own.
TEST(TcpServerFleetTest, HundredsOfPrintersAnswerSideBySide)
{
    // Below 256, so each index fits in one byte and no two printers share a mark.
    constexpr std::size_t Count = 200;
    std::vector<std::unique_ptr<Engine>> engines;
    std::vector<TcpServer::Printer> printers;
    for (std::size_t i = 0; i < Count; ++i) {
        PrinterState state = PrinterState::Default();
        // The last byte of the 32-byte record carries the printer's index, for example 199 as
        // 0xC7, so a reply from the wrong engine shows up.
        state.status[31] = static_cast<std::uint8_t>(i);
        engines.push_back(std::make_unique<Engine>(state));
        printers.push_back({TestAddress(static_cast<int>(i + 1), 2), engines.back().get()});
    }
    TcpServer server(printers);
    std::vector<std::unique_ptr<RawTcpClient>> clients;
    for (const auto& printer : printers) {
        clients.push_back(std::make_unique<RawTcpClient>(printer.address));
        clients.back()->Send(StatusRequest);
    }
    for (std::size_t i = 0; i < Count; ++i) {
        const B reply = clients[i]->Receive(32);
        ASSERT_EQ(reply.size(), 32u) << printers[i].address;
        EXPECT_EQ(reply[31], static_cast<std::uint8_t>(i)) << printers[i].address;
    }
}

TEST(TcpServerFleetTest, OneAddressThatCannotBeBoundListensOnNone)
{
    Engine first;
    Engine second;
    TcpServer taken(first, TestAddress(21, 1));
    // The free address stands first and the taken one second, so the constructor fails after it
    // has dealt with an address it could bind.
    EXPECT_THROW(TcpServer({{TestAddress(20, 1), &second}, {TestAddress(21, 1), &second}}),
                 std::runtime_error);
    // The first address was given back: another server binds it at once.
    TcpServer again(second, TestAddress(20, 1));
    // An empty fleet is refused as well. The vector type is spelled out to select the constructor
    // that takes a list of printers.
    EXPECT_THROW(TcpServer(std::vector<TcpServer::Printer>{}), std::runtime_error);
}

} // namespace
} // namespace tp7xx::sim
