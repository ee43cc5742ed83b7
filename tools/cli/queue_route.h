#pragma once
// What the spooler (CUPS on Linux) says about a print queue, and the route the library takes to
// its printer: a queue on a USB port (Windows: a port name that contains "USB"; Linux: a usb://
// device URI) is reached over USB, any other over the network address of its port.
#include <string>
#include <vector>

namespace tp7xx::cli {

struct QueueRoute {
    bool known = false; // the spooler knows the queue with a driver and a port
    std::string driver;
    std::string port;
    bool usb = false;
    std::string failure; // why the spooler could not be asked; empty when it answered
};

QueueRoute QueueRouteOf(const std::string& queue);

// The names of every print queue the system's spooler lists, in its order. Raises NoResult with
// the spooler's own error when it cannot be asked.
std::vector<std::string> ListQueueNames();

// "spooler" on Windows, "CUPS" on Linux: what people call the service that keeps the queues.
std::string SpoolerName();
// How a queue's port gets its printer's address on this system.
std::string PortAddressHint();

} // namespace tp7xx::cli
