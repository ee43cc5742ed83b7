#pragma once
// A transport for protocol tests. Its FakeWire is owned by the test and outlives every transport
// made on it, so one script can serve several exchanges in a row (a write and its read-backs).
//
// Reads hand out the scripted reply pieces in order, never more than asked; the rest of a piece
// stays for the next read, and a scripted empty piece makes one read return nothing. With no
// piece left a read returns nothing. Every write is recorded with its bytes and journaled as
// "write <hex>"; creation and destruction are journaled as "open <path>" and "close".
#include "fake_journal.h"

#include "common/print_device.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tp7xx::test {

using Bytes = std::vector<std::uint8_t>;

struct FakeWire {
    std::deque<Bytes> replyPieces;
    std::vector<Bytes> writes;
    std::vector<std::uint64_t> readRequests;
    // When set, write number `first` (counted from 0 over the wire's life) reports `second`
    // bytes instead of its length.
    std::optional<std::pair<std::size_t, std::uint64_t>> shortWrite;
    int opened = 0;
    int closed = 0;
    int deregisterCalls = 0;

    void QueueReply(const Bytes& reply) { replyPieces.push_back(reply); }
    // The same reply, delivered in pieces of the given sizes (they must add up to its length).
    void QueueReplyInPieces(const Bytes& reply, const std::vector<std::size_t>& sizes);
    // An empty piece: one read that brings nothing.
    void QueueSilence(int reads);
    // Every written byte, in order.
    Bytes AllWritten() const;
};

class FakePrintDevice : public quor::common::ITpPrintDevice {
public:
    FakePrintDevice(FakeWire& wire, const std::wstring& path);
    // For the device classes' own CreatePrintDevice: uses LastWire() and journals the path.
    explicit FakePrintDevice(const std::wstring& path);
    ~FakePrintDevice() override;
    FakePrintDevice(const FakePrintDevice&) = delete;
    FakePrintDevice& operator=(const FakePrintDevice&) = delete;

    std::uint64_t Write(const std::vector<std::uint8_t>& data) override;
    std::vector<std::uint8_t> Read(std::uint64_t bufSize) override;
    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override;
    std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) override;
    void RegisterWriteProgressCallback(std::function<void()> callback) override;
    void DeregisterWriteProgressCallback() override;
    std::uint64_t GetBufferChunkSize() const override;

    // The wire a path-only transport attaches to; tests set it before such a transport is made.
    static FakeWire*& LastWire();

private:
    FakeWire& wire;
};

} // namespace tp7xx::test
