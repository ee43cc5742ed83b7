#include "tests/faults/fault_matrix.h"

#include "tests/faults/open_handle_count.h"
#include "fakes/sim_channel.h"

#include "fakes/raised_error.h"
#include "fakes/test_addresses.h"

#include "lcl/device_exchange_timing.h"
#include "lcl/lock/system_devices.h"
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace tp7xx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using NetworkDevice = quor::lcl::SystemNetworkDevice;

constexpr std::chrono::milliseconds ReplyBound{quor::lcl::ReplyTimeoutMs};
// Timers may fire a little early on some systems, and a call does more than wait for its
// reply (lock, open, write).
constexpr std::chrono::milliseconds EarlyBy{50};
constexpr std::chrono::milliseconds LateBy{1500};
// How long the simulator may take to notice that a client has gone (a drip finds out at its
// next byte).
constexpr std::chrono::seconds SettleTime{5};

// Faults with what `set` sets.
template <class Set>
sim::Faults Faults(Set set)
{
    sim::Faults faults;
    set(faults);
    return faults;
}

enum class Channel { Tcp, UsbStandIn };

// Each cell runs in exactly one binary, so a row's address (the block's .220 on), pipe and lock
// name are its own; nothing listens on .229.
std::string TcpAddress(std::size_t row) { return TestAddress(static_cast<int>(220 + row)); }

quor::lcl::DeviceInfo Printer(const FaultRow& row, Channel channel, const SimChannel& served)
{
    const std::string lock =
        std::string("faults-") + row.name + (channel == Channel::Tcp ? "-tcp" : "-usb-stand-in");
    return {quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720,
            channel == Channel::Tcp ? L"" : served.Target(),
            std::wstring(lock.begin(), lock.end())};
}

Bytes Inverted(const sim::StatusRecord& record)
{
    Bytes bytes(record.begin(), record.end());
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    return bytes;
}

// A status call whose transport cannot be opened: nothing listens at that address, no stand-in
// serves that path.
void FailingToOpen(Channel channel, quor::lcl::DeviceInfo printer)
{
    if (channel == Channel::Tcp) {
        NetworkDevice(printer, WideTestAddress(229)).GetStatus();
        return;
    }
    printer.usbPrintDevicePath += L"-gone";
    ProductionUsbDevice(printer).GetStatus();
}

long long Milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// What is wrong with how long the call took; empty when nothing is.
std::string EndingFinding(Ending ending, Clock::duration elapsed)
{
    const std::string took = "; took " + std::to_string(Milliseconds(elapsed)) + " ms";
    if (ending == Ending::AtOnce) {
        return elapsed < ReplyBound / 2 ? "" : "ended as a time-out would" + took;
    }
    if (elapsed < ReplyBound - EarlyBy) {
        return "gave up before the reply's time was over" + took;
    }
    return elapsed < ReplyBound + LateBy ? "" : "held the caller past the reply's bound" + took;
}

// The simulated printer of one step of a cell, on the cell's own address, pipe and lock.
struct SimulatedPrinter {
    SimulatedPrinter(const FaultRow& row, std::size_t index, Channel channel)
        : served(channel == Channel::Tcp
                     ? ServeOverTcp(engine, TcpAddress(index))
                     : ServeOverUsbStandIn(engine, L"tp7xx-faults-" + std::to_wstring(index))),
          printer(Printer(row, channel, *served)), channel(channel)
    {
    }

    Bytes Status()
    {
        return channel == Channel::Tcp ? NetworkDevice(printer, served->Target()).GetStatus()
                                       : ProductionUsbDevice(printer).GetStatus();
    }

    sim::Engine engine;
    const std::unique_ptr<SimChannel> served;
    const quor::lcl::DeviceInfo printer;
    const Channel channel;
};

// One cell. Each step serves a simulated printer of its own for its length, so nothing of the
// simulator (its threads' synchronisation objects, made when first contended) is counted. The
// steps run on threads of their own and touch nothing of the test framework there; they note
// findings, which the test's thread reports.
class Cell {
public:
    Cell(const FaultRow& row, std::size_t index, Channel channel, const Expectation& expected)
        : row(row), index(index), channel(channel), expected(expected),
          name(std::string(row.name) + (channel == Channel::Tcp ? " over TCP" : " over USB"))
    {
    }

    // What a first call may keep for the process (a socket library, the system's error texts,
    // what Wine keeps after a first write to a peer that has gone) is held before the count:
    // a call that fails at once, a healthy one, and the faulty one once.
    void WarmUp()
    {
        SimulatedPrinter simulated(row, index, channel);
        RaisedBy([&] { FailingToOpen(channel, simulated.printer); });
        Bytes record;
        if (RaisedBy([&] { record = simulated.Status(); }) || record.size() != 32) {
            Note("the healthy call failed");
        }
        simulated.engine.SetFaults(row.faults);
        RaisedBy([&] { simulated.Status(); });
        Settle(simulated);
    }

    void Run()
    {
        SimulatedPrinter simulated(row, index, channel);
        simulated.engine.SetFaults(row.faults);
        Bytes record;
        const auto start = Clock::now();
        const auto raised = RaisedBy([&] { record = simulated.Status(); });
        const auto elapsed = Clock::now() - start;

        if (expected.outcome == Outcome::ReadError && !raised) {
            Note("returned a record of " + std::to_string(record.size()) + " bytes");
        }
        if (raised && (expected.outcome == Outcome::InvertedRecord ||
                       raised->name != L"PrintDeviceReadException")) {
            Note("raised " + Narrow(raised->name) + ": " + Narrow(raised->message));
        }
        if (expected.outcome == Outcome::InvertedRecord && !raised &&
            record != Inverted(simulated.engine.State().status)) {
            Note("returned another record than the one sent");
        }
        Note(EndingFinding(expected.ending, elapsed));
        if (RaisedBy([&] { PrinterAccessSynchronizer again(simulated.printer, 0); })) {
            Note("the printer access lock was left taken");
        }
        Settle(simulated);
    }

    // Each finding with the cell it belongs to.
    void Report() const
    {
        for (const auto& finding : findings) {
            ADD_FAILURE() << name << ": " << finding;
        }
    }

private:
    // The simulator has served the connection to its end before it goes.
    void Settle(SimulatedPrinter& simulated)
    {
        if (!simulated.served->WaitUntilIdle(SettleTime)) {
            Note("the simulator still serves the connection");
        }
    }

    void Note(const std::string& finding)
    {
        if (!finding.empty()) {
            findings.push_back(finding);
        }
    }

    static std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

    const FaultRow& row;
    const std::size_t index;
    const Channel channel;
    const Expectation expected;
    const std::string name;
    std::vector<std::string> findings;
};

// Runs `step` of every cell at once, each on a thread of its own, so the cells that wait for
// the reply's bound wait side by side.
void Together(std::vector<std::unique_ptr<Cell>>& cells, void (Cell::*step)())
{
    std::vector<std::thread> threads;
    for (auto& cell : cells) {
        threads.emplace_back([&cell, step] { ((*cell).*step)(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

} // namespace

const std::vector<FaultRow>& FaultMatrix()
{
    // Each row: the fault, then what the call gives and when over TCP, and over the USB stand-in.
    // A pseudo-terminal cannot drop its client, so where a connection would end, the USB
    // stand-in on Linux falls silent and the call waits for the reply's bound.
    const Ending dropped = UsbStandInDropsItsClient ? Ending::AtOnce : Ending::AtTheReplyBound;
    static const std::vector<FaultRow> rows{
        {"silence",
         Faults([](sim::Faults& f) { f.neverAnswer = true; }),
         {Outcome::ReadError, Ending::AtTheReplyBound},
         {Outcome::ReadError, Ending::AtTheReplyBound}},
        {"short reply",
         Faults([](sim::Faults& f) { f.shortReply = true; }),
         {Outcome::ReadError, Ending::AtTheReplyBound},
         {Outcome::ReadError, Ending::AtTheReplyBound}},
        {"slow drip",
         Faults([](sim::Faults& f) { f.dripIntervalMs = 900; }),
         {Outcome::ReadError, Ending::AtTheReplyBound},
         {Outcome::ReadError, Ending::AtTheReplyBound}},
        {"garbage",
         Faults([](sim::Faults& f) { f.garbage = true; }),
         {Outcome::InvertedRecord, Ending::AtOnce},
         {Outcome::InvertedRecord, Ending::AtOnce}},
        {"reset",
         Faults([](sim::Faults& f) { f.reset = true; }),
         {Outcome::ReadError, Ending::AtOnce},
         {Outcome::ReadError, dropped}},
        {"close mid-reply",
         Faults([](sim::Faults& f) { f.closeAfterReplyBytes = 10; }),
         {Outcome::ReadError, Ending::AtOnce},
         {Outcome::ReadError, dropped}},
    };
    return rows;
}

void RunFaultCells(Ending ending, const char* fault)
{
    std::vector<std::unique_ptr<Cell>> cells;
    const auto& rows = FaultMatrix();
    bool named = fault == nullptr;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const FaultRow& row = rows[index];
        if (fault != nullptr && std::strcmp(fault, row.name) != 0) {
            continue;
        }
        named = true;
        for (const Channel channel : {Channel::Tcp, Channel::UsbStandIn}) {
            const Expectation& expected = channel == Channel::Tcp ? row.tcp : row.usbStandIn;
            if (expected.ending == ending) {
                cells.push_back(std::make_unique<Cell>(row, index, channel, expected));
            }
        }
    }
    // A binary that names a row the table no longer has would otherwise pass having run
    // nothing.
    if (!named) {
        FAIL() << "the fault matrix has no row named '" << fault << "'";
    }
    if (cells.empty()) {
        GTEST_SKIP() << "no cell of this kind on this system";
    }
    Together(cells, &Cell::WarmUp);
    const std::size_t handles = SettledOpenHandleCount();
    Together(cells, &Cell::Run);
    const std::size_t afterRun = SettledOpenHandleCount();
    if (afterRun != handles) {
        // Under Wine a first failure of some kinds keeps an object for the process, and which
        // kinds the warm-up meets depends on how a race went. Such an object is there once; a
        // leak grows with every call, so another round must leave the count where it is.
        Together(cells, &Cell::Run);
        EXPECT_EQ(SettledOpenHandleCount(), afterRun) << "a descriptor or handle was left open";
    }
    for (const auto& cell : cells) {
        cell->Report();
    }
}

} // namespace tp7xx::test
