#pragma once
// The far ends of the benchmarks and the floors written with bare system calls, so that the
// library is compared with the work the system must do and not with itself.
//
// A responder stands in for a printer as simply as a printer can be: it accepts one connection
// at a time, reads the 3-byte status request, answers with 32 bytes that name the responder, and
// closes. A sink accepts connections and only reads until the peer closes. Both listen on
// port 9100 of a loopback address of their own. Neither shares code with the library.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tp7xx::bench {

constexpr std::uint16_t PrinterPort = 9100;
constexpr std::size_t RecordLength = 32;

using Record = std::array<std::uint8_t, RecordLength>;

// The record a responder answers with: an idle printer whose text field (bytes 11-21) reads
// "printer-NN" and whose last byte is NN, the responder's number. Built on the stack, so that
// checking a record adds no allocation to the ones counted.
Record NamedRecord(int number);
// True when the record is the one responder `number` sends.
bool NamesPrinter(const std::uint8_t* record, int number);

// "127.0.0.N"
std::string LoopbackAddress(int n);

class Responders {
public:
    // One responder per address; number i answers as printer numbers[i].
    Responders(const std::vector<std::string>& addresses, const std::vector<int>& numbers);
    ~Responders();
    Responders(const Responders&) = delete;
    Responders& operator=(const Responders&) = delete;

private:
    struct Listener;
    std::vector<std::unique_ptr<Listener>> listeners;
};

class Sink {
public:
    // With `answeringAs` a printer's number, each connection's first 3 bytes (the status
    // request) are answered with that responder's record before the rest is read: what a print
    // job's readiness check asks of an idle printer.
    explicit Sink(const std::string& address, int answeringAs = -1);
    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Waits until the next connection (counted from `Ended()` before the write began) has
    // ended and returns the bytes it carried.
    std::uint64_t WaitForEnd(std::uint64_t endedBefore);
    std::uint64_t Ended() const;

private:
    void Serve();

    int listener = -1;
    int answeringAs = -1;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t ended = 0;
    std::uint64_t lastBytes = 0;
    std::thread thread;
};

// A pseudo-terminal in raw mode whose master side is drained by a thread of its own: what the
// USB transport's stand-in is on Linux. The slave stays open here, so the terminal lives on
// while writers open and close it.
class DrainedTerminal {
public:
    DrainedTerminal();
    ~DrainedTerminal();
    DrainedTerminal(const DrainedTerminal&) = delete;
    DrainedTerminal& operator=(const DrainedTerminal&) = delete;

    const std::string& SlavePath() const { return slavePath; }
    std::uint64_t Received() const;
    // Waits until at least `total` bytes have been drained since the terminal was made.
    void WaitForTotal(std::uint64_t total);

private:
    void Drain();

    int master = -1;
    int slave = -1;
    std::string slavePath;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t received = 0;
    bool stopping = false;
    std::thread thread;
};

// The floors, bare system calls only.
// connect + send 1B 41 00 + receive 32 + close; false on any failure.
bool BareExchange(const std::string& address, std::uint8_t* record);
// connect + send every byte + close.
bool BareSend(const std::string& address, const std::vector<std::uint8_t>& data);
// open + write every byte (blocking) + close.
bool BareWrite(const std::string& path, const std::vector<std::uint8_t>& data);
// open + fstat + one read of the whole size + close.
std::vector<std::uint8_t> BareReadFile(const std::string& path);
// The same into memory that nothing fills before the read (a std::vector zero-fills its bytes);
// returns how many bytes came.
std::size_t BareReadFileUnfilled(const std::string& path);

} // namespace tp7xx::bench
