// The exporter is never blinded: 64 clients that send a request head one byte every 2 s and
// 10 000 connections that send nothing are held against it while a scraper gets every answer
// within 1 s; then SIGTERM ends it within 1 s, whatever those clients do. Slow: the clients are
// held for longer than the server's head deadline, so that it closes and they come again.
#include "exporter_process_linux.h"
#include "exporter_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Addresses of this process's own (exporter_support.h); nothing listens on the printer's.
const std::string Address = tp7xx::test::SlowAddress(0);
const std::string Printer = tp7xx::test::SlowAddress(3);
constexpr int Port = 9707;
constexpr int SlowClients = 64;
constexpr int IdleConnections = 10000;

int Connect()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(Port);
    inet_pton(AF_INET, Address.c_str(), &peer.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// 64 connections, each sending its request head one byte every 2 s; one the server has closed
// is opened again.
class Tricklers {
public:
    Tricklers()
        : thread([this] {
              const std::string head = "GET /metrics HTTP/1.1\r\nHost: exporter\r\nUser-Agent: " +
                                       std::string(200, 'x') + "\r\n\r\n";
              std::vector<int> fds(SlowClients, -1);
              std::vector<std::size_t> sent(SlowClients, 0);
              while (!stop) {
                  for (int i = 0; i < SlowClients; ++i) {
                      if (fds[i] < 0) {
                          fds[i] = Connect();
                          sent[i] = 0;
                          reconnects += fds[i] >= 0 ? 1 : 0;
                      }
                      char peek = 0;
                      if (fds[i] >= 0 && (recv(fds[i], &peek, 1, MSG_DONTWAIT | MSG_PEEK) == 0 ||
                                          send(fds[i], head.data() + sent[i] % head.size(), 1,
                                               MSG_NOSIGNAL) != 1)) {
                          // The server has closed it.
                          close(fds[i]);
                          fds[i] = -1;
                      }
                      ++sent[i];
                  }
                  for (int slept = 0; slept < 20 && !stop; ++slept) {
                      std::this_thread::sleep_for(milliseconds(100));
                  }
              }
              for (const int fd : fds) {
                  if (fd >= 0) {
                      close(fd);
                  }
              }
          })
    {
    }
    ~Tricklers()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> reconnects{0};

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST(ExporterHostileClientsTest, ScrapesAreAnsweredWithinASecondAndSigtermEndsItWithinOne)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < static_cast<rlim_t>(IdleConnections + SlowClients + 256)) {
        GTEST_SKIP() << "the descriptor limit (" << limit.rlim_cur << ") holds no "
                     << IdleConnections << " connections";
    }
    const std::string folder = tp7xx::test::MakeFolder("hostile-clients");
    tp7xx::test::ProgramProcess exporter(
        {TP7XX_PROGRAM, "exporter", "--host", Printer, "--web.listen-address",
         Address + ":" + std::to_string(Port), "--interval", "500"},
        folder + "/exporter.log");
    const tp7xx::test::HttpClient scraper(Address, Port, milliseconds(5000));
    ASSERT_TRUE(tp7xx::test::Eventually([&] { return static_cast<bool>(scraper.Get("/metrics")); }))
        << exporter.Output();

    std::vector<int> idle;
    idle.reserve(IdleConnections);
    for (int i = 0; i < IdleConnections; ++i) {
        const int fd = Connect();
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        idle.push_back(fd);
    }
    const Tricklers tricklers;

    // Well past the server's head deadline (10 s), so that it has closed the clients and they
    // have come again while the scrapes go on.
    auto slowest = Clock::duration::zero();
    int scrapes = 0;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
        const auto start = Clock::now();
        const auto reply = scraper.Get("/metrics");
        const auto took = Clock::now() - start;
        slowest = std::max(slowest, took);
        ASSERT_TRUE(reply) << "scrape " << scrapes << " got no answer within 5 s";
        EXPECT_EQ(reply->status, 200);
        EXPECT_NE(reply->body.find("\ntp7xx_exporter_printers 1\n"), std::string::npos);
        ++scrapes;
        std::this_thread::sleep_for(milliseconds(200));
    }
    EXPECT_LT(slowest, std::chrono::seconds(1))
        << std::chrono::duration_cast<milliseconds>(slowest).count() << " ms";
    EXPECT_GT(scrapes, 50);
    EXPECT_GT(tricklers.reconnects.load(), SlowClients) << "no trickling client was closed";

    const auto stopAt = Clock::now();
    exporter.Signal(SIGTERM);
    const auto status = exporter.WaitForExit(milliseconds(1000));
    const auto took = Clock::now() - stopAt;
    EXPECT_EQ(status, 0) << exporter.Output();
    EXPECT_LT(took, milliseconds(1000))
        << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
    for (const int fd : idle) {
        close(fd);
    }
}

} // namespace
