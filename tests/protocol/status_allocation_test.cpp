// The status call's heap budget, device side: the whole call (lock, connect, exchange) may take
// at most three allocations, and the device classes take two of them, the transport object their
// CreatePrintDevice returns and the record. The frame goes out from the stack and the reply is
// read into the record itself. The third is the transport's copy of its address, and the lock
// takes none; here both are stand-ins that allocate nothing but the reply piece the transport
// interface returns.
#include "fakes/counting_new.h"

#include "lcl/device_info.h"
#include "lcl/tp_device.h"
#include "lcl/tp_network_device.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers every read with the whole reply at once, as a TCP transport does.
class QuietTransport : public quor::common::ITpPrintDevice {
public:
    explicit QuietTransport(const std::wstring&) {}
    std::uint64_t Write(const Bytes& data) override { return data.size(); }
    Bytes Read(std::uint64_t bufSize) override { return Bytes(bufSize, 0x2A); }
    std::uint64_t WriteBytes(const std::uint8_t*, std::uint64_t bufSize) override
    {
        return bufSize;
    }
    std::uint64_t ReadBytes(std::uint8_t*, std::uint64_t) override { return 0; }
    void RegisterWriteProgressCallback(std::function<void()>) override {}
    void DeregisterWriteProgressCallback() override {}
    std::uint64_t GetBufferChunkSize() const override { return 0; }
};

class QuietLock {
public:
    QuietLock(const quor::lcl::DeviceInfo&, std::uint32_t) {}
};

// Allocations of `call` on this thread.
template <class Call>
int AllocationsOf(Call call)
{
    tp7xx::test::AllocationCount count;
    call();
    return count.Value();
}

} // namespace

TEST(StatusAllocation, TheDeviceClassesTakeTheTransportObjectAndTheRecordOnly)
{
    const quor::lcl::DeviceInfo printer{quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720,
                                        L"\\\\?\\usb#vid_1234&pid_5678#printer-interface-path",
                                        L"A print queue with a long name"};
    quor::lcl::TpDevice<QuietTransport, QuietLock> usb(printer);
    quor::lcl::TpNetworkDevice<QuietTransport, QuietLock> network(printer, L"fd00::1234:5678");
    Bytes usbRecord;
    Bytes networkRecord;

    EXPECT_EQ(AllocationsOf([&] { usbRecord = usb.GetStatus(); }), 2);
    EXPECT_EQ(AllocationsOf([&] { networkRecord = network.GetStatus(); }), 2);

    EXPECT_EQ(usbRecord, Bytes(32, 0x2A));
    EXPECT_EQ(networkRecord, Bytes(32, 0x2A));
}
