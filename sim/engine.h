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
// The engine ties together the parts that have a file each: frames.h and frame_parser.h (what
// the bytes are), execution.h (what the printer does with them), faults.h (how it misbehaves),
// overlap_history.h and trace.h (what is seen of it). All members are safe to call from any
// thread.
#include "sim/execution.h"
#include "sim/frames.h"
#include "sim/printer_state.h"
#include "sim/reply.h"
#include "sim/trace.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tp7xx::sim {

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
    // What the frame a connection's bytes have begun still needs (FrameParser::MissingBytes and
    // AwaitsFramingZero): a server that cannot tell one client's bytes from the next one's
    // gives the end of a frame to the client that began it, since a client writes whole frames.
    struct FrameRemainder {
        std::size_t bytes = 0;
        bool framingZero = false;
    };
    FrameRemainder Remainder(ConnectionId connection) const;
    // A default connection, begun on first use: for channels without connections and for tests.
    Reply Feed(const std::uint8_t* data, std::size_t size);
    Reply Feed(const Bytes& data) { return Feed(data.data(), data.size()); }
    void EndDefaultExchange();

    // --- what was seen ---
    // By default every byte and block received is kept for tests to read. A server that runs
    // for hours and reads none of it turns that off, so its memory stays flat; the counts below
    // are kept either way, the logs stay empty.
    void KeepLog(bool keep);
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

    // Called outside the engine's lock; it must not block for long.
    void SetTrace(TraceCallback callback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
