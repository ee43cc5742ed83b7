#pragma once
// The simulated printer's protocol engine: bytes in, bytes out. Servers own the transports and
// call it per connection; tests may also call it directly. It is written from the printer's byte
// layouts alone, so a wrong frame from the library shows up here instead of being agreed with.
//
// Delimiting: every byte at a command position that does not start a known command begins print
// data. Print data ends where 1B 51 are the last bytes that have arrived (the end of exchange the
// library writes behind its data), or else at the end of the connection; a 0x00 right behind a
// block whose length is a multiple of 64 is the framing byte, not data. Print data that itself
// holds 1B 51 exactly where a read happens to end would be cut there: the wire log stays exact.
//
// All members are safe to call from any thread.
#include "sim/printer_state.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::sim {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using ConnectionId = std::uint64_t;

// What a server does with the outcome of one Feed.
struct Reply {
    Bytes bytes;                      // send these (possibly none)
    std::uint32_t delayMs = 0;        // after waiting this long
    std::uint32_t dripIntervalMs = 0; // 0: all at once; else one byte per interval
    bool close = false;               // then close the connection
    bool reset = false;               // by a reset rather than an orderly close
    bool endOfExchange = false;       // a 1B 51 was among the bytes taken in
};

// Sends a reply's bytes as the faults shape them: after its delay, at once or one byte per drip
// interval. `wait(ms)` sleeps and answers false when the connection is to end instead (the
// server stops, the client has gone); `send(data, size)` answers false when the peer is gone.
// True when every byte went out.
template <class Wait, class Send>
bool SendPaced(const Reply& reply, Wait&& wait, Send&& send)
{
    if (reply.delayMs != 0 && !wait(reply.delayMs))
        return false;
    if (reply.bytes.empty())
        return true;
    if (reply.dripIntervalMs == 0)
        return send(reply.bytes.data(), reply.bytes.size());
    for (const std::uint8_t& byte : reply.bytes) {
        if (!wait(reply.dripIntervalMs) || !send(&byte, 1))
            return false;
    }
    return true;
}

struct FirmwareBlock {
    std::array<std::uint8_t, 14> header{}; // as received
    std::uint8_t lengthByte = 0;           // header byte 2
    std::uint32_t value = 0;               // header bytes 6-9
    std::uint32_t declaredLength = 0;      // header bytes 10-13
    Bytes data;                            // the block, framing byte not included
};

struct TraceEvent {
    enum class Kind { Begin, Frame, End };
    Kind kind = Kind::Frame;
    ConnectionId connection = 0;
    Bytes frame;         // Frame: the bytes of the command or print data block
    std::string meaning; // Frame: e.g. "status request (argument 1)"
    std::size_t replyLength = 0;
};

class Engine {
public:
    explicit Engine(PrinterState state = PrinterState::Default());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- state ---
    PrinterState State() const;
    void SetState(const PrinterState& state);
    void SetPrintState(PrintState state);
    void SetStatus(const StatusRecord& record);
    void QueueStatus(const std::vector<StatusRecord>& records);
    void SetNetworkConfiguration(const NetworkConfiguration& record);
    void SetConfigurationDelayMs(std::uint32_t delayMs);
    void SetFirmwareVersion(const FirmwareVersionRecord& record);
    void SetPbbBlock(const PbbBlock& block);
    void SetNfcTag(const NfcTag& tag);
    void SetFaults(const Faults& faults);
    // The record a read-back would give now (the pending one once its delay has passed).
    NetworkConfiguration CurrentNetworkConfiguration() const;
    std::uint8_t Density() const;

    // Time source for the configuration delay, so tests can move time without waiting.
    void SetClock(std::function<Clock::time_point()> now);

    // --- traffic ---
    // One transport connection is one exchange. Overlapping exchanges are counted.
    ConnectionId BeginExchange();
    Reply Feed(ConnectionId connection, const std::uint8_t* data, std::size_t size);
    void EndExchange(ConnectionId connection);
    // A printer takes bytes in the order they reached it. A client that closes one connection and
    // opens the next may find the next one served first, before the old one's last bytes were
    // read; servers call this before a connection's first bytes, so the older exchanges end
    // first. Exchanges that really overlap are waited for only `grace`, then both go on (and are
    // counted by OverlapCount). True when no older exchange is still open.
    bool AwaitEarlierExchanges(ConnectionId connection, std::chrono::milliseconds grace) const;
    // A default connection, begun on first use: for channels without connections and for tests.
    Reply Feed(const std::uint8_t* data, std::size_t size);
    Reply Feed(const Bytes& data) { return Feed(data.data(), data.size()); }
    void EndDefaultExchange();

    // --- what was seen ---
    Bytes WireLog() const;                      // every byte received, in arrival order
    std::vector<Bytes> Exchanges() const;       // per connection, in order of BeginExchange
    std::size_t ExchangeCount() const;          // BeginExchange calls
    std::size_t CompletedExchangeCount() const; // EndExchange calls
    std::size_t OverlapCount() const;           // pairs of exchanges active at the same time
    std::size_t EndExchangeCount() const;       // 1B 51 commands received
    std::vector<Bytes> PrintData() const;
    std::vector<FirmwareBlock> FirmwareBlocks() const;
    std::vector<std::uint8_t> DensityCommands() const; // every density byte received, in order
    void ClearLog();

    // Waits until at least `count` exchanges have ended (a client may return before the server
    // has seen its connection close). False on time-out.
    bool WaitForCompletedExchanges(std::size_t count, std::chrono::milliseconds timeout) const;

    using TraceCallback = std::function<void(const TraceEvent&)>;
    // Called outside the engine's lock; it must not block for long.
    void SetTrace(TraceCallback callback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
