#include "sim/pipe_server.h"

#include "sim/connection_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace tp7xx::sim {
namespace {

constexpr DWORD BufferSize = 64 * 1024;
// Instances waiting for a client. The client opens its two handles back to back, so two must be
// ready before the listener has had a chance to replace the first one taken; under Wine a
// second open now and then finds no instance all the same while the listener replaces the first
// (ERROR_PIPE_BUSY), so more are kept ready than one client takes.
constexpr std::size_t ListeningInstances = 4;
// How long a new pair's bytes wait for an older pair that is still open.
constexpr std::chrono::milliseconds OlderExchangeGrace{200};
// How long a pair closed by a fault waits for its second instance to join.
constexpr std::chrono::milliseconds PartnerGrace{2000};

std::runtime_error PipeError(const char* what)
{
    return std::runtime_error(std::string(what) + " failed: error " +
                              std::to_string(GetLastError()));
}

class Event {
public:
    Event() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        if (!handle)
            throw PipeError("CreateEventW");
    }
    ~Event() { CloseHandle(handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE Get() const { return handle; }

private:
    HANDLE handle;
};

// Waits for an overlapped request or the stop event. False when stopped; the request is then
// cancelled and finished, so its buffer and record may be given up.
bool Complete(HANDLE file, OVERLAPPED& request, HANDLE stop, DWORD& transferred)
{
    HANDLE waits[] = {request.hEvent, stop};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0) {
        CancelIo(file);
        GetOverlappedResult(file, &request, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(file, &request, &transferred, FALSE) != FALSE;
}

// The two instances one client connected: one exchange of the engine.
struct Pair {
    explicit Pair(Engine& engine) : engine(engine), id(engine.BeginExchange()) {}

    Engine& engine;
    ConnectionId id;
    std::mutex mutex;
    std::array<HANDLE, 2> members{nullptr, nullptr};
    int joined = 0;
    int closed = 0;
    bool complete = false;
    bool silent = false;               // after a close-after-N fault
    std::atomic<bool> awaited{false};  // older exchanges had their chance to end
    std::vector<std::uint8_t> queued;  // replies that arrived before the other instance
    std::condition_variable completed; // the other instance has joined
};

} // namespace

struct PipeServer::Impl {
    struct Listening {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        Event connected;
        OVERLAPPED request{};
        bool alreadyConnected = false;
    };

    Engine& engine;
    std::wstring path;
    Event stop;
    std::array<Listening, ListeningInstances> listening;
    std::thread listener;
    ConnectionThreads readers;
    std::mutex pairing;
    std::shared_ptr<Pair> open; // a pair waiting for its second instance

    Impl(Engine& engine, const std::wstring& name) : engine(engine), path(L"\\\\.\\pipe\\" + name)
    {
        for (std::size_t i = 0; i < listening.size(); ++i)
            Listen(listening[i], i == 0);
    }

    ~Impl()
    {
        for (auto& slot : listening)
            Drop(slot);
    }

    void Listen(Listening& slot, bool first)
    {
        DWORD mode =
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
        slot.pipe =
            CreateNamedPipeW(path.c_str(), mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                             PIPE_UNLIMITED_INSTANCES, BufferSize, BufferSize, 0, nullptr);
        if (slot.pipe == INVALID_HANDLE_VALUE)
            throw PipeError("CreateNamedPipeW");
        slot.request = OVERLAPPED{};
        slot.request.hEvent = slot.connected.Get();
        ResetEvent(slot.connected.Get());
        slot.alreadyConnected = false;
        if (ConnectNamedPipe(slot.pipe, &slot.request))
            return;
        DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            slot.alreadyConnected = true;
            SetEvent(slot.connected.Get());
        } else if (error != ERROR_IO_PENDING) {
            Drop(slot);
            throw PipeError("ConnectNamedPipe");
        }
    }

    void Drop(Listening& slot)
    {
        if (slot.pipe == INVALID_HANDLE_VALUE)
            return;
        if (!slot.alreadyConnected) {
            CancelIo(slot.pipe);
            DWORD ignored;
            GetOverlappedResult(slot.pipe, &slot.request, &ignored, TRUE);
        }
        CloseHandle(slot.pipe);
        slot.pipe = INVALID_HANDLE_VALUE;
    }

    void ListenLoop()
    {
        std::array<HANDLE, ListeningInstances + 1> waits{stop.Get()};
        for (std::size_t i = 0; i < listening.size(); ++i)
            waits[i + 1] = listening[i].connected.Get();
        for (;;) {
            DWORD which = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(),
                                                 FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 || which >= WAIT_OBJECT_0 + waits.size())
                return;
            Listening& slot = listening[which - WAIT_OBJECT_0 - 1];
            DWORD ignored;
            bool ok = slot.alreadyConnected ||
                      GetOverlappedResult(slot.pipe, &slot.request, &ignored, FALSE);
            HANDLE pipe = slot.pipe;
            slot.pipe = INVALID_HANDLE_VALUE;
            if (!ok) {
                CloseHandle(pipe);
            }
            try {
                Listen(slot, false);
            } catch (const std::exception&) {
                // The slot stays empty; the other one keeps serving.
                ResetEvent(slot.connected.Get());
            }
            if (ok)
                Join(pipe);
        }
    }

    void Join(HANDLE pipe)
    {
        std::shared_ptr<Pair> pair;
        int index;
        {
            std::lock_guard<std::mutex> lock(pairing);
            if (!open)
                open = std::make_shared<Pair>(engine);
            pair = open;
            std::lock_guard<std::mutex> members(pair->mutex);
            index = pair->joined++;
            pair->members[index] = pipe;
            if (pair->joined == 2) {
                pair->complete = true;
                open.reset();
                if (!pair->queued.empty()) {
                    Send(pipe, pair->queued.data(), pair->queued.size());
                    pair->queued.clear();
                }
                pair->completed.notify_all();
            }
        }
        readers.Start([this, pair, index] { Read(pair, index); });
    }

    void Read(std::shared_ptr<Pair> pair, int index)
    {
        HANDLE pipe;
        {
            std::lock_guard<std::mutex> lock(pair->mutex);
            pipe = pair->members[index];
        }
        {
            // Given back before the exchange can end, so an idle server holds none of it.
            Event done;
            std::vector<std::uint8_t> buffer(BufferSize);
            for (;;) {
                OVERLAPPED request{};
                request.hEvent = done.Get();
                ResetEvent(done.Get());
                if (!StartRead(*pair, pipe, buffer, request))
                    break;
                DWORD got = 0;
                if (!Complete(pipe, request, stop.Get(), got))
                    break;
                if (got != 0 && !Deliver(*pair, index, buffer.data(), got))
                    break;
            }
        }
        Leave(pair, index);
    }

    // Under the pair's lock, so a close fault either sees this read pending and cancels it, or
    // this read sees the fault and is never started.
    bool StartRead(Pair& pair, HANDLE pipe, std::vector<std::uint8_t>& buffer, OVERLAPPED& request)
    {
        std::lock_guard<std::mutex> lock(pair.mutex);
        if (pair.silent)
            return false;
        return ReadFile(pipe, buffer.data(), BufferSize, nullptr, &request) ||
               GetLastError() == ERROR_IO_PENDING;
    }

    // Bytes from one instance make it the write side; the reply goes out on the other one.
    // False when this instance's reader is to end.
    bool Deliver(Pair& pair, int from, const std::uint8_t* data, DWORD size)
    {
        if (!pair.awaited.exchange(true))
            engine.AwaitEarlierExchanges(pair.id, OlderExchangeGrace);
        Reply reply = engine.Feed(pair.id, data, size);
        bool stopped = false;
        SendPaced(
            reply,
            [&](std::uint32_t ms) {
                stopped = !WaitForClient(pair, ms);
                return !stopped;
            },
            [&](const std::uint8_t* bytes, std::size_t count) {
                return SendToOther(pair, from, bytes, count);
            });
        if (stopped)
            return false;
        if (reply.close) {
            // A pipe has no reset: a reset ends it as a close does. Ending both readers closes
            // the server's handles; unlike DisconnectNamedPipe that keeps the reply bytes already
            // written readable for the client, then it sees the pipe broken. A reply queued for
            // an instance that has not joined yet goes out when it joins, so the pair waits for
            // it (a client opens both handles before it writes); that instance's reader then
            // finds the pair silent and ends at once.
            std::unique_lock<std::mutex> lock(pair.mutex);
            pair.silent = true;
            pair.completed.wait_for(lock, PartnerGrace, [&] { return pair.complete; });
            if (HANDLE other = pair.members[1 - from])
                CancelIoEx(other, nullptr);
            return false;
        }
        return true;
    }

    // Waits `ms` unless the server stops or the client closes one of its handles first (a
    // write to a pipe whose client has gone may still succeed); true when the wait was full.
    bool WaitForClient(Pair& pair, std::uint32_t ms)
    {
        constexpr DWORD SliceMs = 50;
        for (DWORD waited = 0;;) {
            {
                std::lock_guard<std::mutex> lock(pair.mutex);
                if (pair.closed > 0)
                    return false;
            }
            if (waited >= ms)
                return true;
            const DWORD slice = std::min<DWORD>(SliceMs, ms - waited);
            if (WaitForSingleObject(stop.Get(), slice) == WAIT_OBJECT_0)
                return false;
            waited += slice;
        }
    }

    // False when the pair has fallen silent after a close fault or the client's read side is
    // gone, so a drip stops there.
    bool SendToOther(Pair& pair, int from, const std::uint8_t* bytes, std::size_t count)
    {
        std::lock_guard<std::mutex> lock(pair.mutex);
        if (pair.silent)
            return false;
        if (HANDLE other = pair.members[1 - from])
            return Send(other, bytes, count);
        if (!pair.complete)
            pair.queued.insert(pair.queued.end(), bytes, bytes + count);
        return true;
    }

    // Called with the pair's lock held, which also keeps the handle from being closed meanwhile.
    bool Send(HANDLE pipe, const std::uint8_t* bytes, std::size_t count)
    {
        Event done;
        OVERLAPPED request{};
        request.hEvent = done.Get();
        if (!WriteFile(pipe, bytes, static_cast<DWORD>(count), nullptr, &request) &&
            GetLastError() != ERROR_IO_PENDING)
            return false;
        DWORD written;
        return Complete(pipe, request, stop.Get(), written) && written == count;
    }

    void Leave(const std::shared_ptr<Pair>& pair, int index)
    {
        bool last;
        {
            std::lock_guard<std::mutex> lock(pairing);
            std::lock_guard<std::mutex> members(pair->mutex);
            CloseHandle(pair->members[index]);
            pair->members[index] = nullptr;
            ++pair->closed;
            last = pair->closed == pair->joined;
            if (last && !pair->complete && open == pair)
                open.reset(); // a client that opened only one handle
            last = last && (pair->complete || open != pair);
        }
        if (last)
            engine.EndExchange(pair->id);
    }
};

PipeServer::PipeServer(Engine& engine, std::wstring name)
    : impl(std::make_unique<Impl>(engine, name))
{
    impl->listener = std::thread([this] { impl->ListenLoop(); });
}

PipeServer::~PipeServer() { Stop(); }

void PipeServer::StopServing()
{
    SetEvent(impl->stop.Get());
    if (impl->listener.joinable())
        impl->listener.join();
    impl->readers.JoinAll();
    std::lock_guard<std::mutex> lock(impl->pairing);
    if (impl->open) {
        impl->engine.EndExchange(impl->open->id);
        impl->open.reset();
    }
}

bool PipeServer::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    return impl->readers.WaitUntilIdle(timeout);
}

std::string PipeServer::Endpoint() const
{
    const std::wstring& path = impl->path;
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

const std::wstring& PipeServer::DevicePath() const { return impl->path; }

} // namespace tp7xx::sim
