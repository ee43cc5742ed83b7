#pragma once
// The simulator's faults against a status call through each device class: TpNetworkDevice over
// TcpPrintDevice, and TpDevice over UsbPrintDevice on the platform's USB stand-in. Each cell
// asserts the call's result, when it ends, and that nothing is left behind: the printer access
// lock can be taken again at once, and the process holds as many descriptors or handles as
// before.
#include "sim/printer_state.h"

#include <vector>

namespace tp7xx::test {

// What the status call gives.
enum class Outcome {
    ReadError,      // PrintDeviceReadException
    InvertedRecord, // the record as the printer sent it, every byte inverted: it passes through
                    // undecoded
};

// When it gives it, from the call's start.
enum class Ending {
    AtOnce,          // long before the reply's bound
    AtTheReplyBound, // when the reply's 10000 ms are over, not before and not much later
};

struct Expectation {
    Outcome outcome;
    Ending ending;
};

struct FaultRow {
    const char* name;
    sim::Faults faults;
    Expectation tcp;
    Expectation usbStandIn;
};

const std::vector<FaultRow>& FaultMatrix();

// Runs the cells that end `ending`, of every row or of the row named `fault`; skips the test
// when that row has none of them on this system, and fails it when no row has that name.
void RunFaultCells(Ending ending, const char* fault = nullptr);

} // namespace tp7xx::test
