// A status exchange is a hot path: the transport keeps off the heap, but for its own copy of the
// address text. This binary counts every operator new made on a thread while it counts.
#include "common/tcp_print_device.h"

#include "tcp/loopback_printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local int allocations = 0;

// Counts the allocations of the calling thread while it lives.
class AllocationCount {
public:
    AllocationCount()
    {
        allocations = 0;
        counting = true;
    }
    ~AllocationCount() { counting = false; }
    int Value() const { return allocations; }
};

} // namespace

void* operator new(std::size_t size)
{
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using quor::common::TcpPrintDevice;
using tp7xx::test::Bytes;
using tp7xx::test::LoopbackPrinter;
using tp7xx::test::PeerConnection;

TEST(TcpAllocations, AnExchangeAllocatesOnlyTheAddressCopy)
{
    const std::wstring address = L"127.0.0.23";
    const Bytes request{0x1B, 0x41, 0x00};
    const Bytes printData(1 << 20, 0x42); // a whole number of packets: it gets its zero byte
    LoopbackPrinter printer("127.0.0.23");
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
