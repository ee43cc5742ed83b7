#pragma once
// What the exporter's tests share: this folder's loopback addresses, the exporter run in-process
// until the test stops it, and a status record as the simulator sends it.
#include "sim/printer_state.h"
#include "tools/cli/interruption.h"
#include "fakes/test_addresses.h"
#include "fakes/tools/run_cli.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tp7xx::test {

// Addresses of the test process's own (fakes/test_addresses.h): the fast binary's are its .240
// on, the slow one's its .245 on.
constexpr int FastBase = 240;
constexpr int SlowBase = 245;

inline std::string FastAddress(int index) { return TestAddress(FastBase + index); }
inline std::string SlowAddress(int index) { return TestAddress(SlowBase + index); }

inline std::vector<std::uint8_t> RecordOf(const sim::PrinterState& state)
{
    return std::vector<std::uint8_t>(state.status.begin(), state.status.end());
}

// `tp7xx ARGUMENTS...` on a thread of its own, stopped the way Ctrl-C stops it.
class RunningTp7xx {
public:
    explicit RunningTp7xx(std::vector<std::string> arguments)
        : thread([this, arguments = std::move(arguments)] {
              cli::Environment environment;
              environment.interruption = &interruption;
              run = RunTp7xx(arguments, environment);
          })
    {
    }
    ~RunningTp7xx() { Stop(); }
    RunningTp7xx(const RunningTp7xx&) = delete;
    RunningTp7xx& operator=(const RunningTp7xx&) = delete;

    // Asks it to end and waits until it has; its output and exit status then.
    const CliRun& Stop()
    {
        interruption.Request();
        if (thread.joinable()) {
            thread.join();
        }
        return run;
    }

private:
    cli::Interruption interruption;
    CliRun run;
    std::thread thread;
};

} // namespace tp7xx::test
