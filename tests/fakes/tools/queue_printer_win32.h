#pragma once
// A USB printer that a real print queue names, for the tool's tests under Wine: a queue on a USB
// port whose printer data names the printer device of a USB printer in an in-memory device
// tree, and behind that printer's interface path the simulator's named pipe.
#include "common/unicode.h"
#include "fakes/memory_device_tree.h"
#include "fakes/print_queue_win32.h"
#include "sim/engine.h"
#include "sim/pipe_server.h"
#include "fakes/tools/run_cli.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace tp7xx::test {

inline std::wstring ProcessUnique(const std::wstring& text)
{
    return text + std::to_wstring(GetCurrentProcessId());
}

class CliQueueTest : public testing::Test {
protected:
    CliQueueTest()
        : server(engine, ProcessUnique(L"tp7xx-tools-queue-")),
          printerDeviceId(ProcessUnique(L"USBPRINT\\QUORTP720\\CLI")),
          queue(UniqueQueueName(L"tp7xx cli"), L"USB001", TestDriverName(), printerDeviceId),
          queueName(quor::common::WideToUtf8(queue.Name()))
    {
        const DEVINST usb =
            tree.AddUsbPrinter(ProcessUnique(L"USB\\VID_2E7A&PID_0720\\CLI"), server.DevicePath());
        tree.AddPrinterDevice(usb, printerDeviceId);
    }

    CliRun Run(const std::vector<std::string>& arguments) { return RunTp7xx(arguments, {&tree}); }

    tp7xx::sim::Engine engine;
    tp7xx::sim::PipeServer server;
    MemoryDeviceTree tree;
    std::wstring printerDeviceId;
    ScopedPrintQueue queue;
    std::string queueName;
};

} // namespace tp7xx::test
