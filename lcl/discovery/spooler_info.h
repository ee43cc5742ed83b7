#pragma once
// What the spooler knows about one print queue: its driver and its port. An unknown queue is an
// ordinary answer, not an error: both members stay empty and nothing is raised or logged.
//
// Windows asks its spooler: the driver and port names of the queue's level-2 information.
// Linux asks CUPS: the queue's printer-make-and-model and its device URI, which is the port of
// a CUPS queue (socket://HOST for a network printer, usb://... for a USB one).
#include <string>
#include <vector>

namespace quor::native {

class SpoolerInfo {
public:
    // An empty name leaves both members empty without asking the spooler. The name is never
    // null: the entry functions make a null name the empty one.
    explicit SpoolerInfo(const wchar_t* printerName);

    // Whether the queue prints through a USB port: on Windows a port name that holds "USB" (as
    // USB001 does; letter case matters), on Linux a device URI of the scheme usb.
    bool IsUsbPort() const;

    std::wstring driverName;
    std::wstring portName;

private:
    void QuerySpooler(const wchar_t* printerName);
};

// The names of every print queue the spooler lists (on Windows the local queues and the
// connections, on Linux every CUPS queue), in its order; empty when it cannot be asked.
std::vector<std::wstring> ListPrintQueues();

} // namespace quor::native
