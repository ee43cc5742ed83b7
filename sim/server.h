#pragma once
// What every channel server of the simulator offers, whatever it carries the printer's bytes
// over: TCP (TcpServer), a named pipe pair on Windows (PipeServer), a pseudo-terminal on Linux
// (PtyServer). A server serves Engines it does not own; they outlive it.
#include <chrono>
#include <string>

namespace tp7xx::sim {

class Server {
public:
    Server() = default;
    virtual ~Server() = default;
    // A server owns its threads and handles.
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Ends every connection (each ends its exchange) and joins the server's threads; nothing is
    // served afterwards. Idempotent; each server's destructor does it too.
    void Stop()
    {
        if (!stopped) {
            stopped = true;
            StopServing();
        }
    }
    // True once every client so far has been served to its end and nothing of it is left open;
    // false after `timeout`.
    virtual bool WaitUntilIdle(std::chrono::milliseconds timeout) = 0;
    // Where a client reaches the (first) printer, in UTF-8: "ADDRESS:PORT" over TCP (an IPv6
    // address in brackets), the device path for a USB stand-in.
    virtual std::string Endpoint() const = 0;

protected:
    // What Stop does, once.
    virtual void StopServing() = 0;

private:
    bool stopped = false;
};

} // namespace tp7xx::sim
