/*
 * Plays the printer with the server end of a message-mode named pipe, one PipeInstance per open
 * that the device may make. The constructor puts the instances into the listening state, and the
 * device's opens then connect to them. Written messages are collected from all instances until 50
 * ms pass without one, and replies go to each connected instance. The pipe is overlapped, so each
 * transfer runs through an event with a bounded wait.
 */
#include "usb/usb_test_channel.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tp7xx::test {
namespace {

// 1 MiB each way: the tests write on the same thread that reads the channel afterwards, so a write
// must be able to finish before anyone reads it.
constexpr DWORD PipeBufferSize = 1 << 20;
// Bounds each transfer as well as the wait for a cancelled connect.
constexpr DWORD ConnectWaitMs = 5000;
constexpr auto QuietPeriod = std::chrono::milliseconds(50);

std::atomic<int> channelCounter{0};

std::wstring NewPipeName()
{
    // Unique per process and channel: fast and slow test binaries run at the same time.
    const unsigned long number = GetCurrentProcessId() * 1000UL + channelCounter++;
    return L"\\\\.\\pipe\\tp7xx-usb-test-" + std::to_wstring(number);
}

// One listening instance of the pipe, connected or not.
class PipeInstance {
public:
    PipeInstance(const std::wstring& name, int maxInstances)
    {
        pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                static_cast<DWORD>(maxInstances), PipeBufferSize, PipeBufferSize, 0,
                                nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("CreateNamedPipeW failed");
        }
        // Manual reset, so the event stays set after the connection and Connected() can ask again
        // and again with a zero wait.
        connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // A client that came in between the creation and this call leaves no request pending, so
        // nothing else would set the event. A connect still waiting reports ERROR_IO_PENDING and
        // sets it later.
        if (!ConnectNamedPipe(pipe, &connect) && GetLastError() == ERROR_PIPE_CONNECTED) {
            SetEvent(connect.hEvent);
        }
    }
    ~PipeInstance()
    {
        // The system may write to the connect member until the request has ended, so the cancel
        // and the wait come before the handles are closed. CancelIo reaches only requests of the
        // calling thread, so an instance is destroyed on the thread that made it.
        CancelIo(pipe);
        WaitForSingleObject(connect.hEvent, ConnectWaitMs);
        CloseHandle(connect.hEvent);
        CloseHandle(pipe);
    }
    PipeInstance(const PipeInstance&) = delete;
    PipeInstance& operator=(const PipeInstance&) = delete;

    bool Connected() const { return WaitForSingleObject(connect.hEvent, 0) == WAIT_OBJECT_0; }

    bool Broken() const
    {
        DWORD available = 0;
        // The peek fails with this error once the client has closed its end; an instance still
        // listening fails with another one and does not count as broken.
        return !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) &&
               GetLastError() == ERROR_BROKEN_PIPE;
    }

    // The next whole message when one is waiting; false otherwise.
    bool TakeMessage(Bytes& message)
    {
        DWORD available = 0;
        DWORD messageLeft = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, &messageLeft) || available == 0) {
            return false;
        }
        // messageLeft is the size of the first message alone, while available covers all that
        // wait. With 4096 and 1808 bytes queued this reads 4096 and leaves 1808 for the next call.
        message.assign(messageLeft, 0);
        DWORD received = 0;
        if (!Transfer(ReadFile, message.data(), messageLeft, received)) {
            throw std::runtime_error("reading the pipe failed");
        }
        message.resize(received);
        return true;
    }

    void Send(const Bytes& bytes)
    {
        DWORD sent = 0;
        if (!Transfer(WriteFile, const_cast<std::uint8_t*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()), sent) ||
            sent != bytes.size()) {
            throw std::runtime_error("writing the pipe failed");
        }
    }

private:
    template <class Call, class Buffer>
    bool Transfer(Call call, Buffer* data, DWORD size, DWORD& done)
    {
        OVERLAPPED request{};
        request.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool ok = call(pipe, data, size, nullptr, &request) || GetLastError() == ERROR_IO_PENDING;
        if (ok && WaitForSingleObject(request.hEvent, ConnectWaitMs) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            // Unbounded on purpose: the request lives on this stack frame, and the system may
            // still write to it until the cancel is through.
            WaitForSingleObject(request.hEvent, INFINITE);
            ok = false;
        }
        ok = ok && GetOverlappedResult(pipe, &request, &done, FALSE);
        CloseHandle(request.hEvent);
        return ok;
    }

    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED connect{};
};

} // namespace

struct UsbTestChannel::Impl {
    std::wstring name;
    std::vector<std::unique_ptr<PipeInstance>> instances;
};

UsbTestChannel::UsbTestChannel(int instances) : impl(std::make_unique<Impl>())
{
    impl->name = NewPipeName();
    for (int i = 0; i < instances; ++i) {
        impl->instances.push_back(std::make_unique<PipeInstance>(impl->name, instances));
    }
}

UsbTestChannel::~UsbTestChannel() = default;

std::wstring UsbTestChannel::DevicePath() const { return impl->name; }

std::vector<Bytes> UsbTestChannel::TakeWrittenPieces()
{
    std::vector<Bytes> pieces;
    auto lastArrival = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastArrival < QuietPeriod) {
        Bytes message;
        bool any = false;
        for (auto& instance : impl->instances) {
            while (instance->TakeMessage(message)) {
                pieces.push_back(message);
                any = true;
            }
        }
        if (any) {
            lastArrival = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return pieces;
}

void UsbTestChannel::SendToDevice(const Bytes& bytes)
{
    // The server cannot tell which of its instances the read handle landed on; the write handle
    // never reads, so a copy in its instance is simply dropped when it closes.
    for (auto& instance : impl->instances) {
        // An instance without a client cannot be written to, and Send would raise.
        if (instance->Connected()) {
            instance->Send(bytes);
        }
    }
}

// Destroying the instances closes the server ends. Afterwards the channel has nothing to loop
// over: it takes no pieces, and DeviceHandlesClosed() is true.
void UsbTestChannel::Unplug() { impl->instances.clear(); }

bool UsbTestChannel::DeviceHandlesClosed()
{
    for (auto& instance : impl->instances) {
        if (instance->Connected() && !instance->Broken()) {
            return false;
        }
    }
    return true;
}

std::wstring UsbTestChannel::MissingDevicePath()
{
    return L"\\\\.\\pipe\\tp7xx-usb-test-missing-" + std::to_wstring(GetCurrentProcessId());
}

std::uint32_t UsbTestChannel::MissingDeviceError() { return ERROR_FILE_NOT_FOUND; }

} // namespace tp7xx::test
