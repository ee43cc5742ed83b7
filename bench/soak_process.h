#pragma once
// This program again, as a child process with other arguments: the soak's contending clients.
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::bench {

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
