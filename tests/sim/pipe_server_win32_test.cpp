// The named-pipe stand-in for the USB print interface, opened the way the library opens it:
// a write handle with FILE_FLAG_OVERLAPPED|FILE_FLAG_NO_BUFFERING, then a read handle.
#include "sim/pipe_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <windows.h>

namespace tp7xx::sim {
namespace {

using B = Bytes;

// Owns one Win32 handle and closes it at the end of its scope. Copying is deleted because two
// objects holding the same value would both close it.
class Handle {
public:
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    explicit Handle(HANDLE handle) : handle(handle) {}
    ~Handle() { Close(); }
    HANDLE Get() const { return handle; }
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (Valid())
            CloseHandle(handle);
        // Marking the handle as gone turns a later Close(), including the one from the destructor,
        // into a no-op.
        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle;
};

HANDLE OpenSide(const std::wstring& path, DWORD access, DWORD flags)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// One overlapped request, waited for with a bound; the count, or -1.
long Overlapped(HANDLE file, bool write, void* buffer, DWORD size, DWORD timeoutMs = 5000)
{
    // A manual-reset event stays signalled after the wait below, so asking for the result
    // afterwards does not depend on who consumed the signal.
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED request{};
    request.hEvent = event.Get();
    BOOL started = write ? WriteFile(file, buffer, size, nullptr, &request)
                         : ReadFile(file, buffer, size, nullptr, &request);
    // ERROR_IO_PENDING is the usual outcome of an overlapped start, not a failure. A request that
    // completes at once signals the event too, so both cases go through the same wait.
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return -1;
    if (WaitForSingleObject(event.Get(), timeoutMs) != WAIT_OBJECT_0) {
        // After a timeout the system may still write to `request` and to the caller's buffer.
        // Cancelling only asks for an end; the GetOverlappedResult call with TRUE blocks until the
        // request is really finished, and only then may this stack frame go away.
        CancelIo(file);
        DWORD ignored;
        GetOverlappedResult(file, &request, &ignored, TRUE);
        return -1;
    }
    DWORD count = 0;
    return GetOverlappedResult(file, &request, &count, FALSE) ? static_cast<long>(count) : -1;
}

struct Client {
    Handle writer;
    Handle reader;

    explicit Client(const std::wstring& path, bool readFirst = false)
        : Client(readFirst ? OpenBoth(path, true) : OpenBoth(path, false))
    {
    }
    struct Opened {
        HANDLE writer;
        HANDLE reader;
    };
    // Takes over both raw handles from OpenBoth; from here the two Handle members close them.
    explicit Client(Opened opened) : writer(opened.writer), reader(opened.reader) {}
    static Opened OpenBoth(const std::wstring& path, bool readFirst)
    {
        auto openWriter = [&] {
            return OpenSide(path, GENERIC_WRITE, FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING);
        };
        auto openReader = [&] { return OpenSide(path, GENERIC_READ, FILE_FLAG_OVERLAPPED); };
        // The order of the two opens is the point of `readFirst`, so the handle to be opened first
        // goes into a named local before the return expression opens the other.
        if (readFirst) {
            HANDLE reader = openReader();
            return {openWriter(), reader};
        }
        HANDLE writer = openWriter();
        return {writer, openReader()};
    }

    void Write(B bytes)
    {
        // Sends at most 4096 bytes per request and advances by what was really written. The
        // 2097153 bytes of the largest test take 512 full chunks and one of a single byte, if
        // every write is complete. A failed assertion leaves only this method, not the calling
        // test.
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(4096, bytes.size() - done));
            long n = Overlapped(writer.Get(), true, bytes.data() + done, chunk);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }
    // Collects until at least `count` bytes are there, or until a read fails, times out or yields
    // nothing. Each request offers 64 bytes whatever `count` is, so the result can be longer than
    // asked for, and comparing it with an exact reply also catches surplus bytes.
    B Read(std::size_t count)
    {
        B bytes;
        std::uint8_t buffer[64];
        while (bytes.size() < count) {
            long n = Overlapped(reader.Get(), false, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
};

class PipeServerTest : public ::testing::Test {
protected:
    // Declared before the server, which is built on it, so that the server is destroyed first.
    Engine engine;
    PipeServer server{engine, L"tp7xx-sim-test"};
};

TEST_F(PipeServerTest, EachTransportOpensTwoHandlesAndIsOneExchange)
{
    EXPECT_EQ(server.DevicePath(), L"\\\\.\\pipe\\tp7xx-sim-test");
    for (int round = 0; round < 3; ++round) {
        // Leaving the loop body closes both handles, so each round is a fresh pair. Three rounds
        // must give three exchanges, not six.
        Client client(server.DevicePath());
        ASSERT_TRUE(client.writer.Valid()) << GetLastError();
        ASSERT_TRUE(client.reader.Valid()) << GetLastError();
        client.Write({0x1B, 0x41, 0x00});
        B reply = client.Read(32);
        StatusRecord expected = engine.State().status;
        EXPECT_EQ(reply, B(expected.begin(), expected.end())) << round;
    }
    // The server notices a close in its own time, so the log is compared only once three exchanges
    // are complete.
    ASSERT_TRUE(engine.WaitForCompletedExchanges(3, std::chrono::seconds(5)));
    EXPECT_EQ(engine.Exchanges(), (std::vector<B>(3, B{0x1B, 0x41, 0x00})));
    EXPECT_EQ(engine.OverlapCount(), 0u);
}

TEST_F(PipeServerTest, RepliesGoToTheOtherHandleWhicheverOpenedFirst)
{
    Client client(server.DevicePath(), true);
    ASSERT_TRUE(client.writer.Valid() && client.reader.Valid());
    client.Write({0x1B, 0x56});
    EXPECT_EQ(client.Read(48).size(), 48u);
}

TEST_F(PipeServerTest, MegabytesOfPrintDataFlow)
{
    B data(2 * 1024 * 1024);
    // The factor 13 is odd, so every byte value turns up in each run of 256. Zero is among them,
    // first at i = 59 (59 * 13 + 1 = 768), so the block cannot be taken to end at its first 0x00.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    {
        Client client(server.DevicePath());
        client.Write({0x1B, 0x41, 0x01});
        ASSERT_EQ(client.Read(32).size(), 32u);
        B framed = data;
        // This closing byte belongs to the framing: the stored block must have the size of `data`,
        // without it.
        framed.push_back(0x00);
        client.Write(framed);
        client.Write({0x1B, 0x51});
    }
    ASSERT_TRUE(engine.WaitForCompletedExchanges(1, std::chrono::seconds(10)));
    auto blocks = engine.PrintData();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size(), data.size());
    EXPECT_TRUE(blocks[0] == data);
    EXPECT_EQ(engine.EndExchangeCount(), 1u);
}

TEST_F(PipeServerTest, CloseAfterNBytesOrAResetBreaksTheReadHandle)
{
    // A pipe has no reset of its own: it breaks as at a close, before the first reply byte.
    struct Case {
        const char* name;
        Faults faults;
        std::size_t replyBytes;
    };
    Faults closing;
    closing.closeAfterReplyBytes = 12;
    Faults reset;
    reset.reset = true;
    const Case cases[] = {{"close after 12", closing, 12}, {"reset", reset, 0}};
    for (const auto& c : cases) {
        engine.SetFaults(c.faults);
        // With 0 the client's read may already be waiting when the server closes; with 200 the
        // close comes first. The bytes received must be the same either way.
        for (DWORD readLate : {0u, 200u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", read after " << readLate << " ms");
            Client client(server.DevicePath());
            client.Write({0x1B, 0x41, 0x00});
            Sleep(readLate); // the reply is then waiting in the pipe when the server closes
            // For the first case Read gets 12 bytes, asks again for the other 20, meets the broken
            // pipe and returns the 12. For the reset its first request fails and the result is
            // empty.
            EXPECT_EQ(client.Read(32).size(), c.replyBytes);
            std::uint8_t buffer[64];
            EXPECT_EQ(Overlapped(client.reader.Get(), false, buffer, sizeof buffer, 1000), -1);
            // A timeout also returns -1, so the error code is what shows that the pipe broke and
            // the read was not merely left waiting.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
        }
    }
}

TEST_F(PipeServerTest, ADripSendsOneBytePerInterval)
{
    Faults faults;
    faults.dripIntervalMs = 5;
    engine.SetFaults(faults);
    Client client(server.DevicePath());
    // Taken before the write, because the server can start its first interval as soon as the
    // command arrives. For 32 bytes at 5 ms the bound is 160 ms.
    const auto start = std::chrono::steady_clock::now();
    client.Write({0x1B, 0x41, 0x00});
    const StatusRecord expected = engine.State().status;
    EXPECT_EQ(client.Read(32), B(expected.begin(), expected.end()));
    // A lower bound only: the server waits at least one interval before every byte.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(32 * 5));
}

TEST_F(PipeServerTest, NeverAnswerLeavesTheReadPending)
{
    Faults faults;
    faults.neverAnswer = true;
    engine.SetFaults(faults);
    Client client(server.DevicePath());
    client.Write({0x1B, 0x41, 0x00});
    std::uint8_t buffer[64];
    // The silence has to last 300 ms; then Overlapped cancels the read and waits for its end
    // before `buffer` goes out of scope.
    EXPECT_EQ(Overlapped(client.reader.Get(), false, buffer, sizeof buffer, 300), -1);
}

} // namespace
} // namespace tp7xx::sim
