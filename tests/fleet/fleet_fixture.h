/*
 * A test builds printers by number, turns their addresses into targets, adds these to a fleet and
 * runs a round through PollOnce, which files each result under the id that Add returned. The
 * RecordOf overloads then bring the simulator's record and the polled one to the same type for
 * comparison. Tests with their own callback fill the same Results map.
 */
#pragma once
// Simulated printers for the fleet's tests on loopback addresses of their own
// (fakes/test_addresses.h), and a fleet of each backend this system has, with its results
// gathered per printer.
#include "common/unicode.h"
#include "fleet/fleet.h"
#include "sim/engine.h"
#include "fakes/sim_channel.h"
#include "fakes/test_addresses.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::test {

inline std::string FleetAddress(int n) { return TestAddress(n); }

struct FleetPrinter {
    explicit FleetPrinter(int n) : address(FleetAddress(n)), channel(ServeOverTcp(engine, address))
    {
    }

    // Takes requests and never answers.
    void FallSilent()
    {
        sim::Faults never;
        never.neverAnswer = true;
        engine.SetFaults(never);
    }

    // The order matters: the channel is built from the engine and the address, so both are
    // declared before it, and it is destroyed before them.
    std::string address;
    sim::Engine engine;
    std::unique_ptr<SimChannel> channel;
};

// The backend this system has: epoll on Linux, WSAPoll on Windows.
inline std::vector<quor::fleet::Backend> TestedBackends()
{
#ifdef _WIN32
    return {quor::fleet::Backend::WsaPoll};
#else
    return {quor::fleet::Backend::Epoll};
#endif
}

inline std::string BackendText(const ::testing::TestParamInfo<quor::fleet::Backend>& info)
{
    // Automatic leaves the switch for the return below. The text becomes part of a test's name,
    // where GoogleTest allows no spaces or dashes.
    switch (info.param) {
    case quor::fleet::Backend::Epoll:
        return "epoll";
    case quor::fleet::Backend::WsaPoll:
        return "WSAPoll";
    case quor::fleet::Backend::Automatic:
        break;
    }
    return "automatic";
}

using Results = std::map<quor::fleet::TargetId, std::vector<quor::fleet::PollResult>>;

inline std::wstring Wide(const std::string& text)
{
    return quor::common::Utf8ToWide(text.c_str(), text.size());
}

inline quor::fleet::Target HostTarget(const std::string& text, int intervalMs = 1000)
{
    quor::fleet::Target target;
    target.kind = quor::fleet::TargetKind::Host;
    target.name = Wide(text);
    target.interval = std::chrono::milliseconds(intervalMs);
    return target;
}

// The interval stays at the Target's own default, unlike HostTarget's.
inline quor::fleet::Target DeviceTarget(const std::wstring& path)
{
    quor::fleet::Target target;
    target.kind = quor::fleet::TargetKind::Device;
    target.name = path;
    return target;
}

inline quor::fleet::Target QueueTarget(const std::wstring& queue)
{
    quor::fleet::Target target;
    target.kind = quor::fleet::TargetKind::Queue;
    target.name = queue;
    return target;
}

// One round, its results by printer.
inline Results PollOnce(quor::fleet::Fleet& fleet, int timeLimitMs = 20000)
{
    // A printer without a result has no entry, so at() on its id throws.
    Results results;
    fleet.PollRound(
        std::chrono::milliseconds(timeLimitMs),
        [&](const quor::fleet::PollResult& result) { results[result.target].push_back(result); });
    return results;
}

inline std::vector<std::uint8_t> RecordOf(const sim::Engine& engine)
{
    // Copied first, so that both iterators come from one object.
    const auto status = engine.State().status;
    return {status.begin(), status.end()};
}

inline std::vector<std::uint8_t> RecordOf(const quor::fleet::PollResult& result)
{
    return {result.record.begin(), result.record.end()};
}

} // namespace tp7xx::test
