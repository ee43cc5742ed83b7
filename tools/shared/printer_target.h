#pragma once
// Which printer a command talks to: a print queue (found the way the library finds it), or a
// direct target given when there is no queue: --host HOST[:PORT] for a network printer, --device
// PATH for a USB print interface (/dev/usb/lpN, a simulator's pty, or a \\.\pipe\NAME on
// Windows). The tool's commands, watch and the exporter name printers so.
#include "net/printer_address.h"

#include <string>

namespace tp7xx::cli {

struct Target {
    std::string queue;
    std::string host;
    std::string device;

    bool IsDirect() const { return !host.empty() || !device.empty(); }
    // The text people know the printer by, for messages: "queue 'X'", "host H", "device P".
    std::string Describe() const;
    // The printer as monitoring names it: the queue name, the host text or the device path as
    // given, beside RouteName.
    const std::string& Name() const;
    // "queue", "host" or "device".
    const char* RouteName() const;
};

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; UsageError with the reason for anything else, for a
// text that is not UTF-8, and for a number-and-dot host that is not four decimal numbers 0-255
// ("1.2.3", "0x7f.0.0.1"): nothing is resolved or sent then.
quor::PrinterAddress ParseHost(const std::string& text);

} // namespace tp7xx::cli
