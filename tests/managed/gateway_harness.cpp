// Runs the managed gateway's tests against real parts: a private CUPS scheduler with two queues
// made by lpadmin, a network queue whose socket:// URI leads to a simulated printer, and a USB
// queue whose printer is not connected, and a network queue whose printer refuses connections. The command after the harness's own name runs with
// CUPS_SERVER pointing at the scheduler and learns the queues and the printer's status record
// from TP7XX_TEST_NETWORK_QUEUE, TP7XX_TEST_USB_QUEUE, TP7XX_TEST_REFUSING_QUEUE and
// TP7XX_TEST_STATUS_RECORD (hexadecimal).
// Afterwards every request the printer saw must have been a status request.
#include "fakes/private_cupsd.h"
#include "fakes/test_addresses.h"
#include "sim/engine.h"
#include "sim/tcp_server.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Addresses of this process's own (fakes/test_addresses.h); nothing listens on the second: a
// printer that is switched off.
constexpr int AddressHost = 155;
constexpr int RefusingAddressHost = 156;

tp7xx::sim::StatusRecord DistinctStatus()
{
    tp7xx::sim::StatusRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(0x60 + i);
    }
    record[0] = 0; // idle
    return record;
}

std::string Hex(const tp7xx::sim::StatusRecord& record)
{
    std::string text;
    for (const std::uint8_t byte : record) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

int Run(char** command)
{
    pid_t pid = 0;
    if (posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0) {
        std::fprintf(stderr, "gateway_harness: cannot start %s\n", command[0]);
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Every exchange the printer saw was one status request with the host's argument.
bool OnlyStatusRequests(const tp7xx::sim::Engine& engine)
{
    const std::vector<std::uint8_t> request = {0x1B, 0x41, 0x00};
    const auto exchanges = engine.Exchanges();
    for (const auto& exchange : exchanges) {
        if (exchange != request) {
            return false;
        }
    }
    return !exchanges.empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gateway_harness COMMAND [ARGUMENT...]\n");
        return 2;
    }
    try {
        tp7xx::test::PrivateCupsd scheduler;
        tp7xx::sim::Engine engine;
        engine.SetStatus(DistinctStatus());
        const std::string address = tp7xx::test::TestAddress(AddressHost);
        tp7xx::sim::TcpServer server(engine, address);
        scheduler.AddQueue("TP7xx-Managed", "socket://" + address + ":9100");
        scheduler.AddQueue("TP7xx-Managed-USB", "usb://QUOR/TagPress%20720?serial=TP720NOTHERE");
        scheduler.AddQueue("TP7xx-Managed-Off",
                           "socket://" + tp7xx::test::TestAddress(RefusingAddressHost) + ":9100");
        setenv("TP7XX_TEST_NETWORK_QUEUE", "TP7xx-Managed", 1);
        setenv("TP7XX_TEST_REFUSING_QUEUE", "TP7xx-Managed-Off", 1);
        setenv("TP7XX_TEST_USB_QUEUE", "TP7xx-Managed-USB", 1);
        setenv("TP7XX_TEST_STATUS_RECORD", Hex(DistinctStatus()).c_str(), 1);

        const int status = Run(argv + 1);
        server.Stop();
        if (status == 0 && !OnlyStatusRequests(engine)) {
            std::fprintf(stderr, "gateway_harness: the printer saw other requests than status "
                                 "requests, or none\n");
            return 1;
        }
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gateway_harness: %s\n", error.what());
        return 1;
    }
}
