/*
 * One acceptor thread takes connections from a Unix socket and gives each a thread of its own,
 * which reads one request, plays the script on the socket and closes it. The threads share a stop
 * flag: the acceptor looks at it between polls, Send before each write, and Pause sleeps on a
 * condition variable so that stopping wakes it at once. The one script object serves all
 * connections, possibly at the same time, so a script that keeps state has to guard it. The IPP
 * helpers encode a message with libcups into the bytes that Reply or ChunkedReply take as their
 * body.
 */
#include "fakes/fake_cups_scheduler.h"

#include <cups/ipp.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tp7xx::test {
namespace {

// Reads the request: its headers and as many body bytes as Content-Length says.
bool ReadRequest(int connection)
{
    std::string data;
    char piece[4096];
    std::size_t end = std::string::npos;
    std::size_t length = 0;
    for (;;) {
        if (end == std::string::npos) {
            end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                // The header counts only in this spelling and before the blank line, so the same
                // text inside a body is ignored; 16 is the length of the searched text.
                const std::size_t at = data.find("Content-Length: ");
                if (at != std::string::npos && at < end) {
                    length = std::stoul(data.substr(at + 16));
                }
            }
        }
        // The blank line starts at end and takes 4 bytes: with 120 bytes before it and a length of
        // 50, the request is complete at 174 bytes. Without a Content-Length it ends with its
        // headers.
        if (end != std::string::npos && data.size() >= end + 4 + length) {
            return true;
        }
        const ssize_t count = recv(connection, piece, sizeof piece, 0);
        // Zero means the peer closed early, a negative count an error; either way no script is
        // played and the request is not counted.
        if (count <= 0) {
            return false;
        }
        data.append(piece, static_cast<std::size_t>(count));
    }
}

// Called by ippWriteIO for each run of encoded bytes; returning the full size tells libcups that
// all of it was taken.
ssize_t Collect(void* context, ipp_uchar_t* data, std::size_t size)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
}

// Takes over the message and frees it, so the caller must not use it afterwards.
std::string Encoded(ipp_t* message)
{
    std::string bytes;
    ippWriteIO(&bytes, Collect, 1, nullptr, message);
    ippDelete(message);
    return bytes;
}

// The caller owns the result and passes it to Encoded. Charset and language are added first
// because IPP wants them to lead the operation attributes.
ipp_t* NewResponse(int status)
{
    ipp_t* response = ippNew();
    ippSetVersion(response, 2, 0);
    ippSetStatusCode(response, static_cast<ipp_status_t>(status));
    ippSetRequestId(response, 1);
    ippAddString(response, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
                 "utf-8");
    ippAddString(response, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language",
                 nullptr, "en");
    return response;
}

// Chunk sizes are hexadecimal in HTTP: 26 becomes "1a".
std::string Hex(std::size_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

} // namespace

struct FakeCupsScheduler::Impl {
    std::string folder;
    std::string path;
    int listener = -1;
    SchedulerScript script;
    // Atomic because connection threads raise it while the test reads it.
    std::atomic<std::size_t> requests{0};
    std::mutex mutex;
    std::condition_variable stopping;
    bool stop = false;
    std::thread acceptor;
    // Finished threads stay listed until the destructor joins them.
    std::list<std::thread> connections;

    // Per connection: the script's view, one object per connection thread.
    struct Connection : SchedulerConnection {
        Connection(Impl& owner, int socket) : owner(owner), socket(socket) {}
        bool Send(const std::string& bytes) override
        {
            // MSG_NOSIGNAL makes writing to a closed peer an error return; otherwise SIGPIPE could
            // end the whole test program.
            return !owner.Stopped() && send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                           static_cast<ssize_t>(bytes.size());
        }
        bool Pause(std::chrono::milliseconds time) override
        {
            std::unique_lock<std::mutex> guard(owner.mutex);
            // wait_for returns the value of stop, so the result is true when the time ran out. A
            // stop set before the wait began ends it immediately.
            return !owner.stopping.wait_for(guard, time, [&] { return owner.stop; });
        }
        Impl& owner;
        int socket;
    };

    bool Stopped()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return stop;
    }

    void Serve(int socket)
    {
        if (ReadRequest(socket)) {
            // Counted before the script plays, so a test sees the request even while its answer
            // stalls.
            ++requests;
            Connection connection(*this, socket);
            script(connection);
        }
        shutdown(socket, SHUT_RDWR);
        close(socket);
    }

    void Accept()
    {
        for (;;) {
            pollfd entry{listener, POLLIN, 0};
            // The 50 ms bound lets the loop notice a stop when no client connects.
            poll(&entry, 1, 50);
            if (Stopped()) {
                return;
            }
            if ((entry.revents & POLLIN) == 0) {
                continue;
            }
            const int socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) {
                continue;
            }
            const std::lock_guard<std::mutex> guard(mutex);
            connections.emplace_back([this, socket] { Serve(socket); });
        }
    }
};

FakeCupsScheduler::FakeCupsScheduler(SchedulerScript script) : impl(std::make_unique<Impl>())
{
    // mkdtemp replaces the X characters in place, hence a writable array; each scheduler gets its
    // own folder.
    char folder[] = "/tmp/tp7xx-fake-cups-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        throw std::runtime_error("cannot make the fake scheduler's folder");
    }
    impl->folder = folder;
    impl->path = impl->folder + "/cups.sock";
    impl->script = std::move(script);
    impl->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and its last byte is never copied to, so the path stays terminated.
    std::strncpy(address.sun_path, impl->path.c_str(), sizeof address.sun_path - 1);
    if (bind(impl->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(impl->listener, 16) != 0) {
        // A constructor that throws gets no destructor call, so the socket and folder are cleared
        // here.
        close(impl->listener);
        std::filesystem::remove_all(impl->folder);
        throw std::runtime_error("cannot listen on " + impl->path);
    }
    // Started last, because the thread uses the listener and the script right away.
    impl->acceptor = std::thread([this] { impl->Accept(); });
}

FakeCupsScheduler::~FakeCupsScheduler()
{
    {
        // Set under the mutex, so that no Pause can check the flag, miss the notification and then
        // sleep its full time.
        const std::lock_guard<std::mutex> guard(impl->mutex);
        impl->stop = true;
    }
    impl->stopping.notify_all();
    // The acceptor goes first: after it no connection is added, so the list can be walked without
    // the lock.
    impl->acceptor.join();
    for (std::thread& connection : impl->connections) {
        connection.join();
    }
    close(impl->listener);
    std::filesystem::remove_all(impl->folder);
}

const std::string& FakeCupsScheduler::SocketPath() const { return impl->path; }

std::size_t FakeCupsScheduler::Requests() const { return impl->requests; }

SchedulerScript FakeCupsScheduler::Silent()
{
    return [](SchedulerConnection& connection) {
        while (connection.Pause(std::chrono::milliseconds(100))) {
        }
    };
}

SchedulerScript FakeCupsScheduler::HeadersThenNothing()
{
    return [](SchedulerConnection& connection) {
        // Promises 4096 body bytes and delivers one, leaving the client waiting for 4095.
        connection.Send("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                        "Content-Length: 4096\r\n\r\n\x02");
        while (connection.Pause(std::chrono::milliseconds(100))) {
        }
    };
}

SchedulerScript FakeCupsScheduler::Trickling(std::chrono::milliseconds interval)
{
    return [interval](SchedulerConnection& connection) {
        const std::string start = "HTTP/1.1 200 OK\r\nX-Trickle: ";
        for (std::size_t i = 0; connection.Pause(interval); ++i) {
            // Once the start is used up, each "x" lengthens the header value, so the line never
            // ends and the head is never complete.
            if (!connection.Send(i < start.size() ? start.substr(i, 1) : "x")) {
                return;
            }
        }
    };
}

SchedulerScript FakeCupsScheduler::Garbage()
{
    return [](SchedulerConnection& connection) {
        connection.Send("220 printer.example ESMTP ready\r\n\r\n");
    };
}

SchedulerScript FakeCupsScheduler::Reply(const std::string& status, const std::string& body)
{
    return [status, body](SchedulerConnection& connection) {
        connection.Send("HTTP/1.1 " + status +
                        "\r\nContent-Type: application/ipp\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    };
}

SchedulerScript FakeCupsScheduler::ChunkedReply(const std::string& body, std::size_t piece)
{
    return [body, piece](SchedulerConnection& connection) {
        // The client has to pass over the interim 100 reply before it meets the real one.
        std::string reply = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: "
                            "application/ipp\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += piece) {
            const std::string chunk = body.substr(at, piece);
            // Each size line carries an extension that a reader must skip. A body of 10 bytes with
            // piece 4 gives chunks of 4, 4 and 2; piece must be at least 1 for the loop to
            // advance.
            reply += Hex(chunk.size()) + ";x=y\r\n" + chunk + "\r\n";
        }
        reply += "0\r\n\r\n";
        // A byte at a time, so that every boundary falls between two reads somewhere.
        for (const char byte : reply) {
            if (!connection.Send(std::string(1, byte))) {
                return;
            }
        }
    };
}

std::string FakeCupsScheduler::QueueResponse(const std::string& name,
                                             const std::string& makeAndModel,
                                             const std::string& deviceUri)
{
    ipp_t* response = NewResponse(IPP_STATUS_OK);
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr,
                 makeAndModel.c_str());
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.c_str());
    return Encoded(response);
}

std::string FakeCupsScheduler::StatusResponse(int ippStatus)
{
    return Encoded(NewResponse(ippStatus));
}

} // namespace tp7xx::test
