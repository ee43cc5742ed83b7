/*
 * Hands out loopback addresses from blocks that this process claims by binding a socket and
 * leaving it open. A request checks the host number, asks the one process-wide Blocks object for
 * the block's prefix and appends the host. Blocks are claimed on first use by drawing random
 * prefixes until a bind succeeds, then remembered, so the same block number gives the same prefix
 * for the rest of the process. One mutex guards the whole path.
 */
#include "fakes/test_addresses.h"

#include "common/socket_layer.h"
#include "common/socket_system.h"
#include "common/unicode.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tp7xx::test {
namespace {

namespace sockets = quor::common::sockets;

// 112 values of A (16 to 127) times 256 of B make the 28672 blocks.
constexpr int FirstA = 16;
constexpr int LastA = 127;
constexpr std::uint16_t ClaimPort = 9100;
// Of 28672 blocks; a machine running a few hundred test processes at once finds one at once.
constexpr int Attempts = 500;

std::string Prefix(int a, int b)
{
    return "127." + std::to_string(a) + "." + std::to_string(b) + ".";
}

// True when this process now holds the block: its .0 address bound, for good.
bool Claim(const std::string& prefix, int& error)
{
    sockets::SocketAddress address;
    const std::string text = prefix + "0";
    if (!sockets::ParseNumericAddress(quor::common::Utf8ToWide(text.data(), text.size()), ClaimPort,
                                      address)) {
        // Not a socket error code: -1 marks text that did not parse, and Take's message would show
        // it.
        error = -1;
        return false;
    }
    sockets::NativeSocket handle = sockets::InvalidSocket;
    error = sockets::OpenStreamSocket(sockets::AddressFamily::IPv4, handle);
    if (error != 0) {
        return false;
    }
    using RawSocket = decltype(::socket(0, 0, 0));
    if (::bind(static_cast<RawSocket>(handle), reinterpret_cast<const sockaddr*>(address.storage),
               address.length) != 0) {
        // Read before CloseSocket, which may overwrite the last error.
        error = sockets::LastSocketError();
        sockets::CloseSocket(handle);
        return false;
    }
    return true; // the handle stays open until the process ends: that is the claim
}

class Blocks {
public:
    std::string PrefixOf(int block)
    {
        if (block < 0 || block > 64) {
            throw std::runtime_error("no test address block " + std::to_string(block));
        }
        // Held through Take as well, since the random generator, the started flag and the list
        // have no other guard.
        const std::lock_guard<std::mutex> hold(mutex);
        // Blocks are taken in order: asking for block 2 first claims 0, 1 and 2. If a claim
        // throws, those already in the list stay usable.
        while (static_cast<int>(prefixes.size()) <= block) {
            prefixes.push_back(Take());
        }
        return prefixes[static_cast<std::size_t>(block)];
    }

private:
    std::string Take()
    {
        // A failed start leaves the flag false, so the next request tries again.
        if (!started && library.Start() != 0) {
            throw std::runtime_error("the socket library did not start");
        }
        started = true;
        int error = 0;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const std::string prefix =
                Prefix(std::uniform_int_distribution<int>(FirstA, LastA)(chooser),
                       std::uniform_int_distribution<int>(0, 255)(chooser));
            // A prefix this process already holds fails its bind too, so two block numbers never
            // share one.
            if (Claim(prefix, error)) {
                return prefix;
            }
        }
        throw std::runtime_error(
            "no free block of test addresses on the loopback (last socket error " +
            std::to_string(error) + ")");
    }

    static std::mt19937 Seeded()
    {
        // Clock and thread are mixed in because the standard lets random_device be deterministic,
        // and equal seeds would make processes try the same blocks in the same order.
        std::random_device device;
        const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        const auto thread = std::hash<std::thread::id>()(std::this_thread::get_id());
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                           static_cast<unsigned>(now >> 32), static_cast<unsigned>(thread)};
        return std::mt19937(seed);
    }

    std::mutex mutex;
    sockets::SocketLibrary library;
    bool started = false;
    std::mt19937 chooser = Seeded();
    std::vector<std::string> prefixes;
};

Blocks& ProcessBlocks()
{
    // Never destroyed: the claims last as long as the process, whatever runs at its exit.
    static Blocks* const blocks = new Blocks;
    return *blocks;
}

} // namespace

std::string TestAddress(int host, int block)
{
    if (host < 1 || host > 254) {
        throw std::runtime_error("no test address " + std::to_string(host) + " in a block");
    }
    return ProcessBlocks().PrefixOf(block) + std::to_string(host);
}

std::wstring WideTestAddress(int host, int block)
{
    const std::string text = TestAddress(host, block);
    return quor::common::Utf8ToWide(text.data(), text.size());
}

} // namespace tp7xx::test
