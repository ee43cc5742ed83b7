// A status exchange is a hot path: the transport keeps off the heap, but for its own copy of the
// address text.
#include "fakes/counting_new.h"

#include "common/tcp_print_device.h"

#include "fakes/loopback_printer.h"
#include "fakes/test_addresses.h"

#include <gtest/gtest.h>

namespace {

using quor::common::TcpPrintDevice;
using tp7xx::test::AllocationCount;
using tp7xx::test::Bytes;
using tp7xx::test::LoopbackPrinter;
using tp7xx::test::PeerConnection;
using tp7xx::test::TestAddress;
using tp7xx::test::WideTestAddress;

TEST(TcpAllocations, AnExchangeAllocatesOnlyTheAddressCopy)
{
    const std::wstring address = WideTestAddress(23);
    const Bytes request{0x1B, 0x41, 0x00};
    const Bytes printData(1 << 20, 0x42); // a whole number of packets: it gets its zero byte
    LoopbackPrinter printer(TestAddress(23));
    printer.Serve([](PeerConnection& peer) {
        peer.Receive(3);
        peer.Send(Bytes(32, 0x07));
        peer.ReceiveUntilClosed();
    });

    int used = 0;
    {
        AllocationCount count;
        {
            TcpPrintDevice device(address);
            device.Write(request);
            std::uint8_t record[32];
            device.ReadBytes(record, sizeof record);
            device.Write(printData);
        }
        used = count.Value();
    }
    EXPECT_LE(used, 1);
}

} // namespace
