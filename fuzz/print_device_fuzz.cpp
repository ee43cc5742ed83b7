// The byte channel's framing and buffered read (PrintDeviceBase) over a stand-in transport whose
// every answer comes from the input: how much each raw read delivers, what a raw write reports.
// Checked: a frame of a whole multiple of 64 bytes goes out with exactly one zero byte behind it
// and nothing else is changed; Read never hands out more than asked, and the bytes come out in
// the order the raw reads delivered them, none lost, none invented.
#include "common/print_device.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

class ScriptedTransport : public quor::common::PrintDeviceBase {
public:
    explicit ScriptedTransport(FuzzedDataProvider& input) : PrintDeviceBase(L"fuzz"), input(input)
    {
    }

    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        // One framed write may come in more than one raw write (its whole chunks in place, the
        // rest with the zero byte): lastWrite gathers them all.
        lastWrite.insert(lastWrite.end(), buffer, buffer + bufSize);
        // Mostly the whole count, sometimes a short one, as a failing transport reports.
        if (input.ConsumeBool()) {
            return bufSize;
        }
        return input.ConsumeIntegralInRange<std::uint64_t>(0, bufSize);
    }

    std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, bufSize);
        const Bytes bytes = input.ConsumeBytes<std::uint8_t>(count);
        if (!bytes.empty()) {
            std::memcpy(buffer, bytes.data(), bytes.size());
        }
        delivered.insert(delivered.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }

    void RegisterWriteProgressCallback(std::function<void()>) override {}
    void DeregisterWriteProgressCallback() override {}
    std::uint64_t GetBufferChunkSize() const override { return 0; }

    Bytes lastWrite; // every raw write since it was last cleared
    std::deque<std::uint8_t> delivered;

private:
    FuzzedDataProvider& input;
};

void CheckWrite(ScriptedTransport& transport, FuzzedDataProvider& input)
{
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    Bytes frame(length);
    for (std::size_t i = 0; i < length; ++i) {
        frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    transport.lastWrite.clear();
    const std::uint64_t written = transport.Write(frame);
    if (length == 0) {
        Require(written == 0 && transport.lastWrite.empty());
        return;
    }
    const bool framed = length % quor::common::PrintDeviceBase::PacketSize == 0;
    Bytes wire = frame;
    if (framed) {
        wire.push_back(0x00);
    }
    // The raw writes carry the frame and its zero byte in order; after a short one the rest is
    // not sent, and a write reported whole carried all of it.
    const Bytes& sent = transport.lastWrite;
    Require(sent.size() <= wire.size());
    Require(std::equal(sent.begin(), sent.end(), wire.begin()));
    Require(written <= length);
    Require(written < length || sent == wire);
}

void CheckRead(ScriptedTransport& transport, FuzzedDataProvider& input,
               std::deque<std::uint8_t>& out)
{
    const std::uint64_t wanted = input.ConsumeIntegralInRange<std::uint64_t>(0, 100);
    const Bytes piece = transport.Read(wanted);
    Require(piece.size() <= wanted);
    out.insert(out.end(), piece.begin(), piece.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    ScriptedTransport transport(input);
    std::deque<std::uint8_t> handedOut;
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeBool()) {
            CheckWrite(transport, input);
        } else {
            CheckRead(transport, input, handedOut);
        }
    }
    // What was handed out is a prefix of what arrived; the rest is still pending.
    Require(handedOut.size() <= transport.delivered.size());
    Require(std::equal(handedOut.begin(), handedOut.end(), transport.delivered.begin()));
    return 0;
}
