// A printer whose access lock another caller keeps: the operation gives up after the lock's
// 5000 ms and the host gets the empty result without the printer being asked anything.
#include "native/native_printer_communication.h"

#include "fakes/print_queue_win32.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "fakes/simulated_usb_printer_win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using quor::native::NativePrinterCommunication;
using tp7xx::test::AsBytes;
using tp7xx::test::Bytes;
using tp7xx::test::StatusMarked;
using tp7xx::test::Unique;

TEST(BusyPrinterTest, LockHeldElsewhereGivesTheEmptyResultsAfterTheLocksWait)
{
    tp7xx::test::MemoryDeviceTree tree;
    // The simulated printer and the print queue are both given this one id, and every call below
    // gets the same tree.
    const std::wstring deviceId = L"USBPRINT\\TP720\\" + Unique(L"7&busy&");
    tp7xx::test::SimulatedUsbPrinter printer(tree, L"busy", deviceId, 0x66);
    tp7xx::test::ScopedPrintQueue queue(tp7xx::test::UniqueQueueName(L"tp7xx busy "), L"USB001",
                                        tp7xx::test::TestDriverName(), deviceId);
    const std::wstring& name = queue.Name();
    {
        // Built with the queue's own name, the name the calls below pass, so that they meet this
        // lock. The inner block bounds how long it is held.
        const quor::lcl::DeviceInfo held(quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720,
                                         L"", name);
        quor::lcl::PrinterAccessSynchronizer lock(held, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(
            NativePrinterCommunication::GetStatus(name.c_str(), false, false, &tree).empty());
        // Only the first call is timed. The bound sits 100 ms under the 5000 ms wait, leaving room
        // for timer inaccuracy, while an immediate refusal would still fail.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
        EXPECT_TRUE(
            NativePrinterCommunication::GetEthernetConfiguration(name.c_str(), &tree).empty());
        EXPECT_EQ(-1, NativePrinterCommunication::SetEthernetConfiguration(name.c_str(),
                                                                           Bytes(61, 0), &tree));
        // Counted before the block ends, because the status request after it does reach the
        // printer.
        EXPECT_EQ(0u, printer.engine.ExchangeCount());
    }
    // With the lock released, the same call returns the record marked 0x66, so the empty results
    // above came from the held lock and not from an unreachable printer.
    EXPECT_EQ(AsBytes(StatusMarked(0x66)),
              NativePrinterCommunication::GetStatus(name.c_str(), false, false, &tree));
}

} // namespace
