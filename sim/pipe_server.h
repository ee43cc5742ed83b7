#pragma once
// Windows: serves an Engine on \\.\pipe\NAME as the stand-in for a USB print interface. A client
// opens the path twice (write handle, then read handle); the two pipe instances it lands on form
// one exchange. Whichever instance delivers bytes is taken as the write side and replies go out
// on the other one, so the order in which the system hands out instances does not matter.
// Listening instances are kept ready at all times, so back-to-back opens never find none.
#include "sim/engine.h"
#include "sim/server.h"

#include <chrono>
#include <memory>
#include <string>

namespace tp7xx::sim {

class PipeServer : public Server {
public:
    // `name` without the \\.\pipe\ prefix. Throws std::runtime_error when the pipe cannot be
    // created.
    PipeServer(Engine& engine, std::wstring name);
    ~PipeServer() override;

    // True once every client so far has closed both its handles and the pair's readers are
    // joined, so nothing of it is left open; false after `timeout`.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) override;
    // DevicePath() in UTF-8.
    std::string Endpoint() const override;
    // \\.\pipe\NAME, the path the library opens.
    const std::wstring& DevicePath() const;

protected:
    void StopServing() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
