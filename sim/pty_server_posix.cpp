#include "sim/pty_server.h"

#include "sim/stop_signal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tp7xx::sim {
namespace {

constexpr int PollMs = 50;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }

private:
    int fd;
};

std::runtime_error PtyError(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int OpenMaster()
{
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0)
        throw PtyError("posix_openpt");
    if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
        close(fd);
        throw PtyError("grantpt/unlockpt");
    }
    return fd;
}

// The printer channel carries binary data: no echo, no line editing, no CR/LF or flow control.
void MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        throw PtyError("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        throw PtyError("tcsetattr");
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, const StopSignal& stop)
{
    while (size > 0 && !stop.Raised()) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd entry{fd, POLLOUT, 0};
            poll(&entry, 1, PollMs);
            continue;
        }
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return size == 0;
}

} // namespace

struct PtyServer::Impl {
    Engine& engine;
    Descriptor master;
    std::string path;
    // Held open by the server so the terminal keeps its settings and the master never sees a
    // hang-up between two client opens.
    Descriptor slave;
    StopSignal stop;
    std::thread reader;
    bool stopped = false;
    ConnectionId exchange = 0; // 0: none begun yet
    // Set after a close-after-N fault: the "connection" is gone until the current exchange ends.
    bool silent = false;

    explicit Impl(Engine& engine)
        : engine(engine), master(OpenMaster()), path(SlaveName()),
          slave(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        if (slave.Get() < 0)
            throw PtyError("open pty slave");
        MakeRaw(slave.Get());
    }

    std::string SlaveName() const
    {
        char name[128];
        if (ptsname_r(master.Get(), name, sizeof name) != 0)
            throw PtyError("ptsname_r");
        return name;
    }

    void ReadLoop()
    {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (!stop.Raised()) {
            pollfd entry{master.Get(), POLLIN, 0};
            if (poll(&entry, 1, PollMs) <= 0)
                continue;
            ssize_t got = read(master.Get(), buffer.data(), buffer.size());
            if (got <= 0)
                continue;
            if (exchange == 0)
                exchange = engine.BeginExchange();
            Reply reply = engine.Feed(exchange, buffer.data(), static_cast<std::size_t>(got));
            Answer(reply);
            if (reply.endOfExchange)
                EndCurrentExchange();
        }
        EndCurrentExchange();
    }

    void Answer(const Reply& reply)
    {
        if (reply.delayMs != 0 && stop.WaitFor(reply.delayMs))
            return;
        if (silent || reply.bytes.empty()) {
            silent = silent || reply.close;
            return;
        }
        // A reply nobody read (a client that gave up) must not reach the next client.
        tcflush(slave.Get(), TCIFLUSH);
        WriteAll(master.Get(), reply.bytes.data(), reply.bytes.size(), stop);
        silent = reply.close;
    }

    // The next byte begins the next exchange.
    void EndCurrentExchange()
    {
        if (exchange != 0)
            engine.EndExchange(exchange);
        exchange = 0;
        silent = false;
    }
};

PtyServer::PtyServer(Engine& engine) : impl(std::make_unique<Impl>(engine))
{
    impl->reader = std::thread([this] { impl->ReadLoop(); });
}

PtyServer::~PtyServer() { Stop(); }

void PtyServer::Stop()
{
    if (impl->stopped)
        return;
    impl->stopped = true;
    impl->stop.Raise();
    if (impl->reader.joinable())
        impl->reader.join();
}

const std::string& PtyServer::DevicePath() const { return impl->path; }

} // namespace tp7xx::sim
