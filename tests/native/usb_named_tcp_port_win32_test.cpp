// A Standard TCP/IP port may carry "USB" in its name (USB_IP_<address> is what some installers
// write). The host's networked status call reads its address from the registry as for any other
// port, and the printer answers; only the USB route (the status call without isNetworked, the
// two configuration calls) goes by the name, and finds no USB printer behind it.
#include "fakes/print_queue_win32.h"
#include "native/native_printer_communication.h"
#include "fakes/port_key_win32.h"
#include "fakes/test_addresses.h"
#include "sim/engine.h"
#include "sim/tcp_server.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quor::native::Failure;
using quor::native::NativePrinterCommunication;
using quor::native::ResultCode;
using tp7xx::test::PortKey;
using tp7xx::test::ScopedPrintQueue;
using Bytes = std::vector<std::uint8_t>;

std::string Address() { return tp7xx::test::TestAddress(61); }
std::wstring PortName() { return L"USB_IP_" + tp7xx::test::WideTestAddress(61); }

TEST(UsbNamedTcpPort, TheNetworkedStatusCallReadsItsAddressAndReachesThePrinter)
{
    tp7xx::sim::Engine engine;
    tp7xx::sim::StatusRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(0x30 + i % 10);
    }
    record[0] = 0; // idle
    engine.SetStatus(record);
    tp7xx::sim::TcpServer server(engine, Address());
    PortKey key(PortName());
    ASSERT_TRUE(key.Created());
    ASSERT_TRUE(key.Set(L"IPAddress", tp7xx::test::WideTestAddress(61)));
    const ScopedPrintQueue queue(tp7xx::test::UniqueQueueName(L"tp7xx usb ip "), PortName());
    const Bytes expected(record.begin(), record.end());

    Failure why;
    EXPECT_EQ(
        NativePrinterCommunication::GetStatus(queue.Name().c_str(), true, false, nullptr, &why),
        expected)
        << why.message;
    EXPECT_EQ(why.code, ResultCode::Ok) << why.message;

    // Over USB (the status call without isNetworked, the configuration calls) the name is a USB
    // port's, and no USB printer serves the queue: the empty results, and the printer is never
    // asked.
    EXPECT_TRUE(
        NativePrinterCommunication::GetStatus(queue.Name().c_str(), false, false, nullptr, &why)
            .empty());
    EXPECT_EQ(why.code, ResultCode::NotFound) << why.message;
    EXPECT_TRUE(
        NativePrinterCommunication::GetEthernetConfiguration(queue.Name().c_str(), nullptr, &why)
            .empty());
    EXPECT_EQ(why.cause, quor::native::Cause::NoUsbPrinter) << why.message;
    EXPECT_EQ(NativePrinterCommunication::SetEthernetConfiguration(queue.Name().c_str(),
                                                                   Bytes(61, 0), nullptr, {}, &why),
              -1);
    EXPECT_EQ(engine.ExchangeCount(), 1u);
}

} // namespace
