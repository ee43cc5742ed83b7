// tp7xx-discovery-counts: how the USB discovery's work grows with the number of printers. P
// supported USB printers, each with its printer device and a real print queue that claims it,
// beside P printer devices that hang on no USB printer (D = 2P printer devices in all); the
// in-memory device tree counts every setup-interface and Configuration Manager call of one
// Printers::GetConnectedPrinters. Linear growth doubles the count when P doubles; growth by
// the square quadruples it.
#include "bench/harness.h"

#include "fakes/memory_device_tree.h"
#include "fakes/print_queue_win32.h"
#include "lcl/discovery/printers.h"

#include <windows.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tp7xx::test::MemoryDeviceTree;
using tp7xx::test::SetupCall;

constexpr int MaxPrinters = 32;
const SetupCall AllCalls[] = {
    SetupCall::GetClassDevs,
    SetupCall::EnumDeviceInterfaces,
    SetupCall::GetDeviceInterfaceDetail,
    SetupCall::EnumDeviceInfo,
    SetupCall::DestroyDeviceInfoList,
    SetupCall::GetDevNodeRegistryProperty,
    SetupCall::GetParent,
    SetupCall::GetDeviceId,
};

std::wstring PrinterDeviceId(int n)
{
    return L"USBPRINT\\QUORTAGPRESS720\\BENCH&" + std::to_wstring(GetCurrentProcessId()) + L"&" +
           std::to_wstring(n);
}

void AddPrinters(MemoryDeviceTree& tree, int printers)
{
    for (int n = 0; n < printers; ++n) {
        const DEVINST usb =
            tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\BENCH" + std::to_wstring(n),
                               L"\\\\?\\usb#vid_2e7a&pid_0720#bench" + std::to_wstring(n) +
                                   L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
        tree.AddPrinterDevice(usb, PrinterDeviceId(n));
        tree.AddPrinterDevice(tree.Root(), L"ROOT\\PRINTER\\BENCH" + std::to_wstring(n));
    }
}

int TotalCalls(const MemoryDeviceTree& tree)
{
    int total = 0;
    for (const SetupCall call : AllCalls) {
        total += tree.CallCount(call);
    }
    return total;
}

} // namespace

int main()
{
    std::vector<std::unique_ptr<tp7xx::test::ScopedPrintQueue>> queues;
    for (int n = 0; n < MaxPrinters; ++n) {
        queues.push_back(std::make_unique<tp7xx::test::ScopedPrintQueue>(
            L"TP7xx Bench Discovery " + std::to_wstring(n), L"USB001",
            tp7xx::test::TestDriverName(), PrinterDeviceId(n)));
    }
    tp7xx::bench::Table table({"printers P", "devices D", "setup + CM calls", "calls / P",
                               "growth since P/2", "time per call"});
    int previous = 0;
    int status = 0;
    for (int printers = 1; printers <= MaxPrinters; printers *= 2) {
        MemoryDeviceTree tree;
        AddPrinters(tree, printers);
        const auto found = quor::lcl::Printers(tree).GetConnectedPrinters();
        const int calls = TotalCalls(tree);
        if (static_cast<int>(found.size()) != printers) {
            std::cerr << "found " << found.size() << " of " << printers << " printers\n";
            status = 1;
        }
        const auto time = tp7xx::bench::InterleaveMany(
            5, 3, {[&] { quor::lcl::Printers(tree).GetConnectedPrinters(); }});
        table.Add(
            {std::to_string(printers), std::to_string(2 * printers), std::to_string(calls),
             tp7xx::bench::FormatNumber(static_cast<double>(calls) / printers),
             previous == 0 ? "" : tp7xx::bench::FormatRatio(static_cast<double>(calls) / previous),
             tp7xx::bench::FormatSeconds(time[0])});
        previous = calls;
    }
    std::cout << "USB discovery, " << MaxPrinters << " print queues (Q) claim the printers\n\n";
    table.Print(std::cout);
    return status;
}
