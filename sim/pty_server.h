#pragma once
// Linux: serves an Engine on a pseudo-terminal in raw mode as the stand-in for a USB print
// interface (/dev/usb/lpN). As with the printer's node, a client opens the device for each
// exchange: the exchange begins with its first byte and ends when the client's last descriptor
// on the slave closes (seen through inotify, since the master sees no opens or closes), also
// for exchanges that end without 1B 51 (a status request, a density, a firmware block).
#include "sim/engine.h"
#include "sim/server.h"

#include <chrono>
#include <memory>
#include <string>

namespace tp7xx::sim {

class PtyServer : public Server {
public:
    // Throws std::runtime_error when no pseudo-terminal can be had.
    explicit PtyServer(Engine& engine);
    ~PtyServer() override;

    // True once the last client's exchange has ended; false after `timeout`.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) override;
    // The slave path, as DevicePath() gives it.
    std::string Endpoint() const override;
    // The slave path ("/dev/pts/N"), the path the library opens.
    const std::string& DevicePath() const;

protected:
    void StopServing() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
