#pragma once
// Linux: serves an Engine on a pseudo-terminal in raw mode as the stand-in for a USB print
// interface (/dev/usb/lpN). Opens and closes of the slave are not visible to the server, so all
// traffic is one stream: an exchange ends at 1B 51 (also behind print data).
#include "sim/engine.h"

#include <memory>
#include <string>

namespace tp7xx::sim {

class PtyServer {
public:
    // Throws std::runtime_error when no pseudo-terminal can be had.
    explicit PtyServer(Engine& engine);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    void Stop();
    // The slave path ("/dev/pts/N"), the path the library opens.
    const std::string& DevicePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
