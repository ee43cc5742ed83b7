/*
 * Runs the far ends on background threads and makes the client calls that time them, through plain
 * POSIX calls. A TCP server opens its listening socket before its thread starts, and the thread
 * loops on AcceptNext until the destructor shuts that socket down, joins the thread and only then
 * closes the descriptor. The terminal's thread polls a flag instead. Sink and DrainedTerminal
 * publish their byte counts under a mutex and signal a condition variable, which is what callers
 * wait on. Transfers that must be complete go through MoveAll.
 */
#include "bench/loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tp7xx::bench {
namespace {

const std::uint8_t StatusRequest[] = {0x1B, 0x41, 0x00};

sockaddr_in AddressOf(const std::string& address)
{
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = htons(PrinterPort);
    // inet_pton returns 1 only for a dotted address; a host name such as "localhost" gives 0 and
    // throws.
    if (inet_pton(AF_INET, address.c_str(), &record.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    return record;
}

int ListenOn(const std::string& address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a new run bind while connections of an earlier one still linger in TIME_WAIT on the
    // port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in record = AddressOf(address);
    // Connections are served one at a time, so clients that arrive together wait in this long
    // queue; the kernel may cap its length.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&record), sizeof record) != 0 ||
        listen(fd, 4096) != 0) {
        // The reason is taken before close, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        close(fd);
        throw std::runtime_error("cannot listen on " + address + ":9100: " + reason);
    }
    return fd;
}

// Repeats `call(offset, left)` until `size` bytes have moved; false when the peer is gone or the
// call fails. Interrupted calls are repeated.
template <class Call>
bool MoveAll(std::size_t size, Call&& call)
{
    // A short transfer moves the offset on: of 32 bytes, if the first call moves 20, the next is
    // call(20, 12). A size of 0 succeeds without a call.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = call(done, size - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t* buffer, std::size_t size)
{
    // MSG_WAITALL asks the kernel to gather the whole size in one call; a signal can still cut it
    // short, and MoveAll then asks for the rest.
    return MoveAll(size, [&](std::size_t at, std::size_t left) {
        return recv(fd, buffer + at, left, MSG_WAITALL);
    });
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size)
{
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and end the
    // process; this way the call fails and the result is false.
    return MoveAll(size, [&](std::size_t at, std::size_t left) {
        return send(fd, data + at, left, MSG_NOSIGNAL);
    });
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    return MoveAll(size,
                   [&](std::size_t at, std::size_t left) { return write(fd, data + at, left); });
}

// accept() returns once the listener is shut down; that is how the threads are stopped.
int AcceptNext(int listener)
{
    for (;;) {
        // Close-on-exec is set in the same call, so a child process started meanwhile can't keep
        // the connection open after it is closed here.
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0 || errno != EINTR) {
            return connection;
        }
    }
}

} // namespace

Record NamedRecord(int number)
{
    Record record{};
    char text[16];
    // Two digits keep the text at ten characters, bytes 11 to 20. Number 150 reads "printer-50",
    // like number 50, but the last byte (150 against 50) tells them apart.
    std::snprintf(text, sizeof text, "printer-%02d", number % 100);
    std::memcpy(record.data() + 11, text, std::strlen(text));
    record[1] = 0x32;
    record[10] = 8; // media present and ok
    record[31] = static_cast<std::uint8_t>(number);
    return record;
}

bool NamesPrinter(const std::uint8_t* record, int number)
{
    const auto expected = NamedRecord(number);
    // All 32 bytes are compared, so `record` must point to at least that many.
    return std::memcmp(record, expected.data(), RecordLength) == 0;
}

std::string LoopbackAddress(int n) { return "127.0.0." + std::to_string(n); }

struct Responders::Listener {
    Listener(const std::string& address, int number)
        : fd(ListenOn(address)), record(NamedRecord(number)), thread([this] { Serve(); })
    {
    }
    ~Listener()
    {
        // The shutdown makes the blocked accept fail, which ends Serve. The close waits for the
        // join, so the descriptor number can't be reused while the thread still accepts on it.
        shutdown(fd, SHUT_RDWR);
        thread.join();
        close(fd);
    }

    // One connection at a time, as a printer serves them.
    void Serve()
    {
        std::uint8_t request[sizeof StatusRequest];
        for (;;) {
            const int connection = AcceptNext(fd);
            if (connection < 0) {
                return;
            }
            // Only the length of the request matters here, not its content; a client that closes
            // before 3 bytes gets no answer, and the loop goes on to the next.
            if (ReadAll(connection, request, sizeof request)) {
                SendAll(connection, record.data(), record.size());
            }
            close(connection);
        }
    }

    int fd;
    Record record;
    // Declared last because members are initialised in this order: the thread starts once the
    // socket and the record it uses exist.
    std::thread thread;
};

Responders::Responders(const std::vector<std::string>& addresses, const std::vector<int>& numbers)
{
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // `numbers` needs an entry for each address. The thread holds its Listener's `this`, so
        // the object sits behind a pointer and stays put when the vector grows.
        listeners.push_back(std::make_unique<Listener>(addresses[i], numbers[i]));
    }
}

// Defined here, where Listener is a complete type, as unique_ptr needs to delete it.
Responders::~Responders() = default;

Sink::Sink(const std::string& address, int answeringAs)
    : listener(ListenOn(address)), answeringAs(answeringAs), thread([this] { Serve(); })
{
}

Sink::~Sink()
{
    // Serve returns only from accept, so the join also waits for the connection being read; peers
    // must have closed theirs.
    shutdown(listener, SHUT_RDWR);
    thread.join();
    close(listener);
}

void Sink::Serve()
{
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const int connection = AcceptNext(listener);
        if (connection < 0) {
            return;
        }
        std::uint64_t bytes = 0;
        if (answeringAs >= 0) {
            const Record record = NamedRecord(answeringAs);
            std::uint8_t request[sizeof StatusRequest];
            // The request counts towards the total: a 1000-byte job sent after the status exchange
            // is reported as 1003 bytes.
            if (ReadAll(connection, request, sizeof request) &&
                SendAll(connection, record.data(), record.size())) {
                bytes = sizeof request;
            }
        }
        for (;;) {
            const ssize_t count = read(connection, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // A reset ends the connection as an orderly close does, and the bytes read so far
            // still count.
            if (count <= 0) {
                break;
            }
            bytes += static_cast<std::uint64_t>(count);
        }
        close(connection);
        const std::lock_guard<std::mutex> lock(mutex);
        // Both values change under one lock, so a waiter that sees the new count also sees the
        // bytes that belong to it.
        lastBytes = bytes;
        ++ended;
        changed.notify_all();
    }
}

std::uint64_t Sink::Ended() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return ended;
}

std::uint64_t Sink::WaitForEnd(std::uint64_t endedBefore)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Returns at once if the connection has already ended. The bytes are those of the latest one
    // to end, so wait for each connection before starting another.
    changed.wait(lock, [&] { return ended > endedBefore; });
    return lastBytes;
}

DrainedTerminal::DrainedTerminal()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // ptsname returns static storage, so the path is copied at once.
    slavePath = ptsname(master);
    slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) {
        throw std::runtime_error("cannot open " + slavePath);
    }
    // Raw: every byte passes unchanged (no newline translation, no echo).
    cfmakeraw(&mode);
    // The mode belongs to the terminal and not to this descriptor, so writers that open the path
    // later get it too.
    tcsetattr(slave, TCSANOW, &mode);
    // Started last, since Drain reads `master`, which is set in this body.
    thread = std::thread([this] { Drain(); });
}

DrainedTerminal::~DrainedTerminal()
{
    {
        // The lock is released before the join, because Drain needs it to see the flag.
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    thread.join();
    close(slave);
    close(master);
}

void DrainedTerminal::Drain()
{
    std::vector<std::uint8_t> buffer(1 << 16);
    pollfd request{master, POLLIN, 0};
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                return;
            }
        }
        // The 50 ms timeout brings the loop back to the flag when no data comes; a blocking read
        // would keep the destructor waiting.
        if (poll(&request, 1, 50) <= 0) {
            continue;
        }
        const ssize_t count = read(master, buffer.data(), buffer.size());
        if (count > 0) {
            const std::lock_guard<std::mutex> lock(mutex);
            received += static_cast<std::uint64_t>(count);
            changed.notify_all();
        }
    }
}

std::uint64_t DrainedTerminal::Received() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void DrainedTerminal::WaitForTotal(std::uint64_t total)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The total is cumulative: with 1000 bytes already received, a writer of 500 waits for 1500.
    changed.wait(lock, [&] { return received >= total; });
}

bool BareExchange(const std::string& address, std::uint8_t* record)
{
    const sockaddr_in target = AddressOf(address);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // The chain stops at the first step that fails, and `record` may then be partly filled.
    const bool done = connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
                      SendAll(fd, StatusRequest, sizeof StatusRequest) &&
                      ReadAll(fd, record, RecordLength);
    close(fd);
    return done;
}

bool BareSend(const std::string& address, const std::vector<std::uint8_t>& data)
{
    const sockaddr_in target = AddressOf(address);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool done = connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
                      SendAll(fd, data.data(), data.size());
    // The data may still be in flight here; Sink::WaitForEnd tells when it has been read.
    close(fd);
    return done;
}

bool BareWrite(const std::string& path, const std::vector<std::uint8_t>& data)
{
    // O_NOCTTY keeps a terminal at this path from becoming the controlling one.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool done = WriteAll(fd, data.data(), data.size());
    close(fd);
    return done;
}

std::vector<std::uint8_t> BareReadFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat status {};
    std::vector<std::uint8_t> bytes;
    if (fstat(fd, &status) == 0) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        const ssize_t count = read(fd, bytes.data(), bytes.size());
        // Cut to what the single read delivered; a failed read gives an empty vector, the same as
        // a missing or empty file.
        bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    close(fd);
    return bytes;
}

std::size_t BareReadFileUnfilled(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat status {};
    ssize_t count = 0;
    if (fstat(fd, &status) == 0) {
        // Plain new[] leaves the bytes uninitialised, whereas std::make_unique would zero them.
        const std::unique_ptr<std::uint8_t[]> bytes(
            new std::uint8_t[static_cast<std::size_t>(status.st_size)]);
        count = read(fd, bytes.get(), static_cast<std::size_t>(status.st_size));
    }
    close(fd);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

} // namespace tp7xx::bench
