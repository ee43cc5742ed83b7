// Status through the device class against a bare exchange with the same responder: time,
// heap allocations and system calls per call, and the lock's own system calls.
#include "bench/allocation_counter.h"
#include "bench/loopback.h"
#include "bench/sections.h"
#include "bench/syscall_count.h"

#include "common/exception.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/lock/system_devices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace tp7xx::bench {
namespace {

using NetworkDevice = quor::lcl::SystemNetworkDevice;

// Times a status call through the device class against a bare exchange with the same responder,
// then measures its allocations, its system calls and the cost of the printer lock, adding each
// result to the Context as a row or a note. RunStatusBenchmarks drives all of it. Figures that
// need a process of their own come from children of this program: RunCount does the work counted
// under strace, and RunLockTime prints the lock time that LockTimeInChild reads back.
// LibraryStatus and BareStatus are the units of work, and both throw on a wrong record, so a
// failed exchange ends a run and is not averaged in.
constexpr int StatusPrinter = 100;
const std::string StatusAddress = "127.0.0.100";

quor::lcl::DeviceInfo Printer(const std::wstring& queueName)
{
    return quor::lcl::DeviceInfo(quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720_SWIFT,
                                 L"", queueName);
}

NetworkDevice StatusDevice() { return NetworkDevice(Printer(L"bench-status"), L"127.0.0.100"); }

void LibraryStatus(NetworkDevice& device)
{
    const auto record = device.GetStatus();
    // The length is compared first, because NamesPrinter gets only a pointer and cannot tell how
    // many bytes stand behind it.
    if (record.size() != RecordLength || !NamesPrinter(record.data(), StatusPrinter)) {
        throw std::runtime_error("the device class returned a wrong record");
    }
}

void BareStatus()
{
    std::uint8_t record[RecordLength];
    if (!BareExchange(StatusAddress, record) || !NamesPrinter(record, StatusPrinter)) {
        throw std::runtime_error("the bare exchange failed");
    }
}

// A fleet's worth of printers whose locks are taken in turn, one at a time, as a poller takes
// them; under `limit` descriptors (0: the limit as it is), which the child sets for itself; with
// the locks of `held` other printers held meanwhile, as a poller holds those of the exchanges
// in flight (all of a round's, when every printer is due at once).
struct LockFleet {
    int printers;
    int limit;
    // Defaults to 0, so the {1, 0} in AddLockRows means one printer, the inherited limit and no
    // other locks held.
    int held = 0;
};

// With 4000 printers and 1024 descriptors, a process could keep a descriptor open for only about a
// quarter of the printers at once.
const LockFleet FleetUnderTheUsualLimit{4000, 1024};
// A limit of 0 leaves the inherited one in force while 4000 locks are held and 1000 other printers
// are timed.
const LockFleet WithARoundInFlight{1000, 0, 4000};

std::vector<quor::lcl::DeviceInfo> LockPrinters(int count)
{
    std::vector<quor::lcl::DeviceInfo> printers;
    for (int i = 0; i < count; ++i) {
        // The index gives each printer a queue name of its own. RunLockTime uses another prefix
        // for the printers it holds, so the two sets never share a name.
        printers.push_back(Printer(L"bench-lock-" + std::to_wstring(i)));
    }
    return printers;
}

// True means that the limit is in force or that none was asked for. Only the soft limit changes:
// the hard one is written back as it was read, and asking for more than it makes setrlimit fail.
// The setting covers the whole process, so only the child modes RunCount and RunLockTime call
// this.
bool LowerDescriptorLimit(int limit)
{
    rlimit current{};
    if (limit <= 0) {
        return true;
    }
    if (getrlimit(RLIMIT_NOFILE, &current) != 0) {
        return false;
    }
    current.rlim_cur = static_cast<rlim_t>(limit);
    return setrlimit(RLIMIT_NOFILE, &current) == 0;
}

// calls locks in turn over the printers, after one of each (which makes what a process keeps
// of them, so that only the steady state is measured).
void LockInTurn(const std::vector<quor::lcl::DeviceInfo>& printers, int calls)
{
    // This pass also runs when calls is 0. RunLockTime uses that to warm the locks before its own
    // timed loop, and in the counting child the pass is the same in both strace runs, so it
    // cancels out in the difference.
    for (const auto& printer : printers) {
        quor::lcl::PrinterAccessSynchronizer lock(printer, 5000);
    }
    for (int i = 0; i < calls; ++i) {
        // The lock lives until the end of the loop body, so each turn is one acquire and one
        // release. The index wraps: one printer is taken again on every call, while 2000 calls
        // over 4000 printers reach only the first 2000.
        quor::lcl::PrinterAccessSynchronizer lock(
            printers[static_cast<std::size_t>(i) % printers.size()], 5000);
    }
}

// Seconds per lock and release, the median of rounds of a child (see RunLockTime); 0 when the
// child failed.
double LockTimeInChild(const LockFleet& fleet, int rounds)
{
    // The process id keeps benchmarks that run at the same time from overwriting each other's
    // result.
    const std::string output = "/tmp/tp7xx-bench-lock-time-" + std::to_string(getpid());
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no terminating zero, so the string below is built from this length and not
    // from the buffer alone.
    if (length <= 0) {
        return 0;
    }
    const std::string program(self, static_cast<std::size_t>(length));
    // RunLockTime reads these by position: printers, limit, rounds, held. The held count comes
    // after the rounds, which is not the order of the fields in LockFleet.
    const int status = RunProgram({program, "lock-time", std::to_string(fleet.printers),
                                   std::to_string(fleet.limit), std::to_string(rounds),
                                   std::to_string(fleet.held)},
                                  output);
    std::ifstream result(output);
    double seconds = 0;
    // A failed child or unreadable output both end as 0, which AddLockRows treats as no
    // measurement; it must not divide by it.
    if (status != 0 || !(result >> seconds)) {
        seconds = 0;
    }
    std::remove(output.c_str());
    return seconds;
}

void AddLockRows(Context& context)
{
    constexpr int Calls = 2000;
    const auto one = SyscallsPerCall("lock", Calls);
    const auto fleet = SyscallsPerCall("lock-fleet", Calls,
                                       {std::to_string(FleetUnderTheUsualLimit.printers),
                                        std::to_string(FleetUnderTheUsualLimit.limit)});
    if (one && fleet) {
        // The verdict allows 2.05 where the row says 2: over 2000 calls that is room for 100 stray
        // system calls in all.
        context.table.Add({"system calls per lock and release, uncontended",
                           FormatNumber(Total(*one)), "", "", "≤ 2", Verdict(Total(*one) <= 2.05)});
        // The slack here is absolute, not a ratio: if one printer costs 2.00 calls, the fleet
        // passes up to 2.05.
        context.table.Add({"system calls per lock and release, 4000 printers in turn under a soft "
                           "descriptor limit of 1024 vs one printer",
                           FormatNumber(Total(*fleet)), FormatNumber(Total(*one)),
                           FormatRatio(Total(*fleet) / Total(*one)), "≤ 1.00× (no growth)",
                           Verdict(Total(*fleet) <= Total(*one) + 0.05)});
        context.notes.push_back("lock and release, system calls: " + Breakdown(*one));
        context.notes.push_back("lock and release, 4000 printers under ulimit -n 1024, system "
                                "calls: " +
                                Breakdown(*fleet));
    } else {
        context.notes.push_back("lock system calls: not counted (strace is missing or failed)");
    }
    const int rounds = context.Rounds(21);
    const double oneTime = LockTimeInChild({1, 0}, rounds);
    const double fleetTime = LockTimeInChild(FleetUnderTheUsualLimit, rounds);
    const double inFlightTime = LockTimeInChild(WithARoundInFlight, rounds);
    // All three times are needed, since the one-printer time is the divisor in both rows.
    if (oneTime > 0 && fleetTime > 0 && inFlightTime > 0) {
        context.table.Add({"time per lock and release, uncontended, 4000 printers in turn under a "
                           "soft descriptor limit of 1024 vs one printer",
                           FormatSeconds(fleetTime), FormatSeconds(oneTime),
                           FormatRatio(fleetTime / oneTime) + " time", "", ""});
        context.table.Add({"time per lock and release, uncontended, while 4000 other printers are "
                           "held (a round in flight) vs one printer",
                           FormatSeconds(inFlightTime), FormatSeconds(oneTime),
                           FormatRatio(inFlightTime / oneTime) + " time", "≤ 2.00× time",
                           Verdict(inFlightTime <= 2 * oneTime)});
    } else {
        context.notes.push_back("lock time: the measuring child failed");
    }
}

double AllocationsPerCall(NetworkDevice& device, int calls)
{
    // The counter is read before and after the loop and the growth is shared out: 3000 more
    // allocations over 1000 calls give 3.0, the highest value that still passes.
    const std::uint64_t before = ThreadAllocations();
    for (int i = 0; i < calls; ++i) {
        LibraryStatus(device);
    }
    return static_cast<double>(ThreadAllocations() - before) / calls;
}

void AddSyscallRows(Context& context)
{
    constexpr int Calls = 500;
    const auto status = SyscallsPerCall("status", Calls);
    const auto bare = SyscallsPerCall("bare", Calls);
    // The row is a ratio of the two counts, so one without the other is of no use.
    if (!status || !bare) {
        context.notes.push_back("system calls: not counted (strace is missing or failed)");
        return;
    }
    context.table.Add({"system calls per status call", FormatNumber(Total(*status)),
                       FormatNumber(Total(*bare)), FormatRatio(Total(*status) / Total(*bare)), "",
                       ""});
    context.notes.push_back("status call, system calls: " + Breakdown(*status));
    context.notes.push_back("bare exchange, system calls: " + Breakdown(*bare));
}

} // namespace

void RunStatusBenchmarks(Context& context)
{
    // This has to live until AddSyscallRows is done: the traced children connect to the responder
    // in this process and have none of their own.
    Responders responder({StatusAddress}, {StatusPrinter});
    NetworkDevice device = StatusDevice();
    // Untimed calls on both paths first. The same device object then serves the timing and the
    // allocation count, so what it sets up on first use is in neither figure.
    for (int i = 0; i < 200; ++i) {
        LibraryStatus(device);
        BareStatus();
    }
    const Medians medians = Interleave(
        context.Rounds(21), 200, [&] { LibraryStatus(device); }, [] { BareStatus(); });
    context.table.Add({"status through the device class (connect, lock, exchange) vs bare "
                       "connect + send 3 + read 32 + close",
                       FormatSeconds(medians.library), FormatSeconds(medians.floor),
                       FormatRatio(medians.TimeRatio()) + " time", "≤ 1.15× time",
                       Verdict(medians.TimeRatio() <= 1.15)});
    const double allocations = AllocationsPerCall(device, 1000);
    context.table.Add({"heap allocations per status call", FormatNumber(allocations), "0", "",
                       "≤ 3", Verdict(allocations <= 3.0)});
    AddSyscallRows(context);
    AddLockRows(context);
}

// Runs in the child that LockTimeInChild starts. It exits with 2 on a wrong number of arguments,
// with 1 when a value is not positive, the limit cannot be set or the library throws, and with 0
// once the median is on standard output.
int RunLockTime(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 4) {
        return 2;
    }
    const LockFleet fleet{std::stoi(arguments[0]), std::stoi(arguments[1]),
                          std::stoi(arguments[3])};
    const int rounds = std::stoi(arguments[2]);
    if (fleet.printers <= 0 || rounds <= 0 || !LowerDescriptorLimit(fleet.limit)) {
        return 1;
    }
    try {
        const auto printers = LockPrinters(fleet.printers);
        // With 0 calls this takes each printer's lock once and times nothing.
        LockInTurn(printers, 0);
        // There is one slot per held printer, sized once. The vector is destroyed only after the
        // rounds, so a lock placed in a slot stays held through all the timing.
        std::vector<std::optional<quor::lcl::PrinterAccessSynchronizer>> held(
            static_cast<std::size_t>(fleet.held));
        for (int i = 0; i < fleet.held; ++i) {
            quor::lcl::PrinterAccessSynchronizer::TryAcquire(
                Printer(L"bench-held-" + std::to_wstring(i)), held[static_cast<std::size_t>(i)]);
        }
        // Every printer is taken at least once a round, and small fleets more often: 1000 printers
        // get 20 turns each, 4000 get 5.
        const int calls = std::max(fleet.printers, 20000);
        std::vector<double> perLock;
        for (int round = 0; round < rounds; ++round) {
            // The clock is read around the whole loop and not around each lock, so its own cost is
            // spread over at least 20000 locks.
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                quor::lcl::PrinterAccessSynchronizer lock(
                    printers[static_cast<std::size_t>(i) % printers.size()], 5000);
            }
            perLock.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                calls);
        }
        // Nine decimals keep nanoseconds. The parent parses the first number on standard output,
        // so nothing may be printed before it.
        std::printf("%.9f\n", Median(perLock));
    } catch (const quor::common::Exception&) {
        return 1;
    }
    return 0;
}

// The work that SyscallsPerCall runs under strace. It is run with 0 calls and with many, and the
// difference is taken, so set-up such as the device or the printer list has to stay outside the
// loops and be the same for both. It exits with 2 for arguments it does not know and with 1 when
// the work fails.
int RunCount(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2) {
        return 2;
    }
    const std::string& what = arguments[0];
    const int calls = std::stoi(arguments[1]);
    try {
        if (what == "status") {
            NetworkDevice device = StatusDevice();
            for (int i = 0; i < calls; ++i) {
                LibraryStatus(device);
            }
        } else if (what == "bare") {
            for (int i = 0; i < calls; ++i) {
                BareStatus();
            }
        } else if (what == "lock") {
            LockInTurn(LockPrinters(1), calls);
        } else if (what == "lock-fleet" && arguments.size() == 4) {
            // The limit is set before the first lock is taken, so the warm-up pass already runs
            // under it.
            if (!LowerDescriptorLimit(std::stoi(arguments[3]))) {
                return 1;
            }
            LockInTurn(LockPrinters(std::stoi(arguments[2])), calls);
        } else if (what == "read-file" && arguments.size() == 3) {
            return RunReadFileCount(arguments[2], calls);
        } else {
            return 2;
        }
    } catch (const quor::common::Exception&) {
        return 1;
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

} // namespace tp7xx::bench
