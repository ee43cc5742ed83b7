#pragma once
// Listeners on an endpoint the whole machine shares: port 9100 of ::1 (IPv6 has one loopback
// address, and the protocol one port; every IPv4 test has addresses of its own,
// fakes/test_addresses.h). Within a run the tests that listen there take turns (ctest's
// RESOURCE_LOCK ipv6_loopback_9100); a test of another run at once may hold it for as long as its
// test takes, so this one waits its turn.
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tp7xx::test {

// make() again while it raises std::runtime_error (the listeners' "cannot bind"), for up to
// bound; then its last error.
template <class Make>
auto ListenWhenFree(Make make, std::chrono::steady_clock::duration bound = std::chrono::seconds(60))
    -> decltype(make())
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        try {
            return make();
        } catch (const std::runtime_error&) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace tp7xx::test
