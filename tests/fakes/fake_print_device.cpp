/*
 * Plays a transport against a wire that holds all the state: writes are appended to it and reads
 * use up its queue of reply pieces. A transport opened later therefore goes on where the one
 * before stopped. WriteBytes and ReadBytes go through Write and Read, so both forms leave the same
 * records.
 */
#include "fake_print_device.h"

#include "common/unicode.h"

#include <algorithm>
#include <stdexcept>

namespace tp7xx::test {

void FakeWire::QueueReplyInPieces(const Bytes& reply, const std::vector<std::size_t>& sizes)
{
    // Sizes 2 and 3 cut a reply of 5 bytes into bytes 0 to 1 and 2 to 4.
    std::size_t offset = 0;
    for (const auto size : sizes) {
        replyPieces.emplace_back(reply.begin() + offset, reply.begin() + offset + size);
        offset += size;
    }
    if (offset != reply.size()) {
        throw std::logic_error("reply pieces do not add up to the reply");
    }
}

void FakeWire::QueueSilence(int reads)
{
    for (int i = 0; i < reads; ++i) {
        replyPieces.emplace_back();
    }
}

Bytes FakeWire::AllWritten() const
{
    Bytes all;
    for (const auto& write : writes) {
        all.insert(all.end(), write.begin(), write.end());
    }
    return all;
}

FakePrintDevice::FakePrintDevice(FakeWire& wire, const std::wstring& path) : wire(wire)
{
    ++wire.opened;
    FakeJournal::Record("open " + quor::common::WideToUtf8(path));
}

// LastWire() must be set by now; changing it later does not move this transport to another wire.
FakePrintDevice::FakePrintDevice(const std::wstring& path) : FakePrintDevice(*LastWire(), path) {}

FakePrintDevice::~FakePrintDevice()
{
    ++wire.closed;
    FakeJournal::Record("close");
}

std::uint64_t FakePrintDevice::Write(const std::vector<std::uint8_t>& data)
{
    const std::size_t index = wire.writes.size();
    wire.writes.push_back(data);
    FakeJournal::Record("write " + Hex(data));
    // Only the reported count is short: the record and the journal already hold the full data.
    if (wire.shortWrite && wire.shortWrite->first == index) {
        return wire.shortWrite->second;
    }
    return data.size();
}

std::vector<std::uint8_t> FakePrintDevice::Read(std::uint64_t bufSize)
{
    wire.readRequests.push_back(bufSize);
    if (wire.replyPieces.empty()) {
        return {};
    }
    Bytes& piece = wire.replyPieces.front();
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bufSize, piece.size()));
    Bytes result(piece.begin(), piece.begin() + count);
    piece.erase(piece.begin(), piece.begin() + count);
    // Reading 3 of 5 bytes leaves 2 for the next read. A piece scripted empty is dropped here too,
    // after its one silent read.
    if (piece.empty()) {
        wire.replyPieces.pop_front();
    }
    return result;
}

std::uint64_t FakePrintDevice::WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    return Write(Bytes(buffer, buffer + bufSize));
}

std::uint64_t FakePrintDevice::ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize)
{
    const auto bytes = Read(bufSize);
    // Read returns at most bufSize bytes, so a buffer of that size is enough.
    std::copy(bytes.begin(), bytes.end(), buffer);
    return bytes.size();
}

// The callback is dropped and never called.
void FakePrintDevice::RegisterWriteProgressCallback(std::function<void()>) {}

void FakePrintDevice::DeregisterWriteProgressCallback() { ++wire.deregisterCalls; }

std::uint64_t FakePrintDevice::GetBufferChunkSize() const { return 0; }

FakeWire*& FakePrintDevice::LastWire()
{
    static FakeWire* wire = nullptr;
    return wire;
}

} // namespace tp7xx::test
