// Writing a network configuration through the USB route waits for the printer to confirm it:
// 2000 ms before each read-back, up to 15 of them, so these cases take real time.
#include "native/native_printer_communication.h"

#include "fakes/print_queue_win32.h"
#include "fakes/simulated_usb_printer_win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using quor::native::NativePrinterCommunication;
using tp7xx::test::AsBytes;
using tp7xx::test::Bytes;
using tp7xx::test::MemoryDeviceTree;
using tp7xx::test::ScopedPrintQueue;
using tp7xx::test::Unique;
using tp7xx::test::UniqueQueueName;

class ConfirmationTest : public ::testing::Test {
protected:
    ConfirmationTest()
        : deviceId(L"USBPRINT\\TP720\\" + Unique(L"7&confirm&")),
          printer(tree, L"confirm", deviceId, 0x00),
          queue(UniqueQueueName(L"tp7xx confirm "), L"USB001", tp7xx::test::TestDriverName(),
                deviceId)
    {
    }

    std::int32_t Write(const Bytes& record)
    {
        return NativePrinterCommunication::SetEthernetConfiguration(queue.Name().c_str(), record,
                                                                    &tree);
    }

    // Members are initialised in this order, not in the order of the initializer list: the printer
    // needs both the tree and deviceId, and the queue needs deviceId, so those two must stay
    // first.
    MemoryDeviceTree tree;
    std::wstring deviceId;
    tp7xx::test::SimulatedUsbPrinter printer;
    ScopedPrintQueue queue;
};

TEST_F(ConfirmationTest, RecordThePrinterTakesAtOnceIsConfirmedByTheFirstReadBack)
{
    Bytes record(61, 0x5A);
    record[0] = 0x2B;
    EXPECT_EQ(0, Write(record));
    // The return value 0 only says that the write was confirmed; this comparison shows that all 61
    // bytes reached the printer unchanged.
    EXPECT_EQ(record, AsBytes(printer.engine.CurrentNetworkConfiguration()));
}

TEST_F(ConfirmationTest, RecordThePrinterNeverTakesEndsUnconfirmedAfterFifteenReadBacks)
{
    // 10 * 60 * 1000 ms is ten minutes, far beyond the 15 * 2 s = 30 s of read-backs, so no
    // read-back can find the new record.
    printer.engine.SetConfigurationDelayMs(10 * 60 * 1000);
    Bytes record(61, 0x5A);
    record[0] = 0x2B;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(2, Write(record));
    // Fifteen waits of 2000 ms make 30 s, so a shorter run would mean that read-backs were skipped
    // or came too early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

} // namespace
