#include "sim/pty_server.h"

#include "sim/stop_signal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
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
    // Opens and closes of the slave's node: the server's only sight of a client coming and
    // going, since the master sees neither.
    Descriptor clientEvents;
    StopSignal stop;
    std::thread reader;
    ConnectionId exchange = 0;        // 0: none begun yet
    std::atomic<bool> serving{false}; // an exchange is open, for other threads to see
    int clients = 0;                  // client descriptors open on the slave
    bool clientsGone = false;         // the last one closed: its exchange is to end
    bool reopened = false;            // and the next client has opened since
    // Set after a close-after-N or reset fault: the "connection" is gone until its client is.
    bool silent = false;

    explicit Impl(Engine& engine)
        : engine(engine), master(OpenMaster()), path(SlaveName()),
          slave(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)),
          clientEvents(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (slave.Get() < 0)
            throw PtyError("open pty slave");
        MakeRaw(slave.Get());
        // A read that finds nothing waits for bytes still on their way from the slave, and then
        // says so instead of blocking.
        if (fcntl(master.Get(), F_SETFL, fcntl(master.Get(), F_GETFL) | O_NONBLOCK) != 0)
            throw PtyError("fcntl");
        if (clientEvents.Get() < 0 ||
            inotify_add_watch(clientEvents.Get(), path.c_str(), IN_OPEN | IN_CLOSE) < 0)
            throw PtyError("inotify on the pty slave");
    }

    std::string SlaveName() const
    {
        char name[128];
        if (ptsname_r(master.Get(), name, sizeof name) != 0)
            throw PtyError("ptsname_r");
        return name;
    }

    // Client events before bytes: a client's bytes always follow its open, so once its
    // predecessor's last close is seen, what arrives next is the new client's.
    void ReadLoop()
    {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (!stop.Raised()) {
            pollfd entries[] = {{master.Get(), POLLIN, 0}, {clientEvents.Get(), POLLIN, 0}};
            if (poll(entries, 2, PollMs) <= 0)
                continue;
            FollowClients();
            if (clientsGone)
                EndClientsExchange(buffer);
            while (TakeInput(buffer)) {
            }
            if (clientsGone)
                EndClientsExchange(buffer);
        }
        EndCurrentExchange();
    }

    // One read of what the client wrote, fed to the exchange and answered; false when there
    // was nothing.
    bool TakeInput(std::vector<std::uint8_t>& buffer)
    {
        ssize_t got = read(master.Get(), buffer.data(), buffer.size());
        if (got <= 0)
            return false;
        Take(buffer.data(), static_cast<std::size_t>(got));
        return true;
    }

    void Take(const std::uint8_t* data, std::size_t size)
    {
        if (exchange == 0) {
            exchange = engine.BeginExchange();
            serving = true;
        }
        Answer(engine.Feed(exchange, data, size));
    }

    // The last client's frame, finished from what is there: a client writes whole frames, so
    // the bytes that finish the one it began are its own, even where the next client has opened
    // (and written) before they were read. A framing zero's place that holds another byte holds
    // the next client's first: it comes back in `next`.
    void FinishLastClientsFrame(std::vector<std::uint8_t>& buffer,
                                std::optional<std::uint8_t>& next)
    {
        while (exchange != 0) {
            const Engine::FrameRemainder left = engine.Remainder(exchange);
            const std::size_t wanted = left.bytes != 0 ? left.bytes : (left.framingZero ? 1 : 0);
            if (wanted == 0)
                return;
            const ssize_t got = read(master.Get(), buffer.data(), std::min(wanted, buffer.size()));
            if (got <= 0)
                return; // it ended in the middle of its frame
            if (left.bytes == 0 && buffer[0] != 0x00) {
                next = buffer[0];
                return;
            }
            Take(buffer.data(), static_cast<std::size_t>(got));
        }
    }

    // Counts the clients' opens and closes as they are queued.
    void FollowClients()
    {
        alignas(inotify_event) char events[4096];
        ssize_t got;
        while ((got = read(clientEvents.Get(), events, sizeof events)) > 0) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->mask & IN_OPEN) {
                    ++clients;
                    reopened = reopened || clientsGone;
                }
                if ((event->mask & IN_CLOSE) && clients > 0 && --clients == 0)
                    clientsGone = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    // The bytes a client wrote just before it closed are all readable by now and belong to its
    // exchange, unless the next client has opened meanwhile: then what is there past the end of
    // the frame the last one began is the next client's.
    void EndClientsExchange(std::vector<std::uint8_t>& buffer)
    {
        const bool reopenedMeanwhile = reopened;
        clientsGone = reopened = false;
        std::optional<std::uint8_t> next;
        if (reopenedMeanwhile) {
            FinishLastClientsFrame(buffer, next);
        } else {
            while (TakeInput(buffer)) {
            }
        }
        EndCurrentExchange();
        // A reply nobody read must not reach the next client; dropped only while there is none,
        // so no live client's reply goes with it.
        FollowClients();
        if (clients == 0)
            tcflush(slave.Get(), TCIFLUSH);
        if (next)
            Take(&*next, 1);
    }

    // Waits `ms` unless the server stops or the client goes first; true when the wait was full.
    bool WaitForClient(std::uint32_t ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            FollowClients();
            if (stop.Raised() || clientsGone || clients == 0)
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return true;
            pollfd entry{clientEvents.Get(), POLLIN, 0};
            poll(&entry, 1, static_cast<int>(std::min<long long>(left, PollMs)));
        }
    }

    void Answer(const Reply& reply)
    {
        if (!silent) {
            SendPaced(
                reply, [&](std::uint32_t ms) { return WaitForClient(ms); },
                [&](const std::uint8_t* data, std::size_t size) {
                    // A reply nobody read (a client that gave up) must not reach the next client.
                    tcflush(slave.Get(), TCIFLUSH);
                    return WriteAll(master.Get(), data, size, stop);
                });
        }
        // A terminal cannot drop its client, so a close or a reset leaves it without answers.
        silent = silent || reply.close;
    }

    void EndCurrentExchange()
    {
        if (exchange != 0)
            engine.EndExchange(exchange);
        exchange = 0;
        silent = false;
        serving = false;
    }
};

PtyServer::PtyServer(Engine& engine) : impl(std::make_unique<Impl>(engine))
{
    impl->reader = std::thread([this] { impl->ReadLoop(); });
}

PtyServer::~PtyServer() { Stop(); }

void PtyServer::StopServing()
{
    impl->stop.Raise();
    if (impl->reader.joinable())
        impl->reader.join();
}

bool PtyServer::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (impl->serving) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string PtyServer::Endpoint() const { return impl->path; }

const std::string& PtyServer::DevicePath() const { return impl->path; }

} // namespace tp7xx::sim
