#pragma once
// A CUPS scheduler that misbehaves on purpose, on a socket of its own in a temporary folder: it
// takes each connection's request (headers and body) and then plays its script, which says
// nothing, stalls, trickles, answers garbage or answers properly. The library and the tool find
// it through CUPS_SERVER=SocketPath(). Linux only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::test {

// One connection, as a script sees it.
class SchedulerConnection {
public:
    virtual ~SchedulerConnection() = default;
    // False once the peer is gone or the scheduler stops.
    virtual bool Send(const std::string& bytes) = 0;
    // Waits; false when the scheduler stops meanwhile.
    virtual bool Pause(std::chrono::milliseconds time) = 0;
};

// Played after the request has been read; the connection closes when it returns.
using SchedulerScript = std::function<void(SchedulerConnection&)>;

class FakeCupsScheduler {
public:
    explicit FakeCupsScheduler(SchedulerScript script);
    // Stops every script at its next step and removes the socket.
    ~FakeCupsScheduler();
    FakeCupsScheduler(const FakeCupsScheduler&) = delete;
    FakeCupsScheduler& operator=(const FakeCupsScheduler&) = delete;

    const std::string& SocketPath() const;
    // Requests read so far.
    std::size_t Requests() const;

    // Scripts. Each answer is a whole HTTP reply unless it says otherwise.
    // Accepts and says nothing until it stops.
    static SchedulerScript Silent();
    // Sends the head of a reply that promises a body, then nothing.
    static SchedulerScript HeadersThenNothing();
    // Sends the start of a reply one byte per interval, for ever.
    static SchedulerScript Trickling(std::chrono::milliseconds interval);
    // Sends text that is no HTTP reply, then closes.
    static SchedulerScript Garbage();
    // A reply of this HTTP status and body.
    static SchedulerScript Reply(const std::string& status, const std::string& body);
    // The body sent in chunks of `piece` bytes each (Transfer-Encoding: chunked).
    static SchedulerScript ChunkedReply(const std::string& body, std::size_t piece);

    // IPP responses, encoded: one queue, and a bare status ("not found", "forbidden").
    static std::string QueueResponse(const std::string& name, const std::string& makeAndModel,
                                     const std::string& deviceUri);
    static std::string StatusResponse(int ippStatus);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::test
