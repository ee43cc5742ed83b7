#pragma once
// This program again, as a child process with other arguments: the soak's contending clients.
#include "sim/engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::bench {

// The simulated printer on the system's stand-in for a USB print interface (a named pipe on
// Windows, a pseudo-terminal on Linux).
class SoakUsbPrinter {
public:
    virtual ~SoakUsbPrinter() = default;
    // The path the library opens.
    virtual std::string DevicePath() const = 0;
};

std::unique_ptr<SoakUsbPrinter> ServeOverUsbStandIn(tp7xx::sim::Engine& engine);

class SoakProcess {
public:
    explicit SoakProcess(const std::vector<std::string>& arguments);
    // Waits for it if it still runs.
    ~SoakProcess();
    SoakProcess(const SoakProcess&) = delete;
    SoakProcess& operator=(const SoakProcess&) = delete;

    // Its exit code once it has ended; -1 when it could not be started or was killed.
    int Wait();

private:
    std::intptr_t process = -1; // pid, or process HANDLE
    bool waited = false;
    int exitCode = -1;
};

} // namespace tp7xx::bench
