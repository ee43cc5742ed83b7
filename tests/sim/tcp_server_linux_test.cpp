// A fleet is served from one thread, whatever the number of printers and connections.
#include "sim/tcp_server.h"

#include "fakes/test_addresses.h"
#include "tests/sim/raw_tcp_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::sim {
namespace {

int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

TEST(TcpServerFleetLinuxTest, NoThreadPerPrinterOrConnection)
{
    constexpr std::size_t Count = 250;
    std::vector<std::unique_ptr<Engine>> engines;
    std::vector<TcpServer::Printer> printers;
    for (std::size_t i = 0; i < Count; ++i) {
        engines.push_back(std::make_unique<Engine>());
        printers.push_back(
            {tp7xx::test::TestAddress(static_cast<int>(i + 1), 3), engines.back().get()});
    }
    const int before = ThreadCount();
    TcpServer server(printers);
    std::vector<std::unique_ptr<test::RawTcpClient>> clients;
    for (const auto& printer : printers) {
        clients.push_back(std::make_unique<test::RawTcpClient>(printer.address));
        clients.back()->Send({0x1B, 0x41, 0x00});
    }
    for (auto& client : clients)
        ASSERT_EQ(client->Receive(32).size(), 32u);
    // Every connection is still open here: the server's one thread serves them all.
    EXPECT_EQ(ThreadCount(), before + 1);
}

} // namespace
} // namespace tp7xx::sim
