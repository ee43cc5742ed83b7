// A fleet: 64 printers (responders on 127.0.0.1 to 127.0.0.64) polled by 16 threads, through the
// device class and, as the floor, by the same threads with bare exchanges. Either each thread
// keeps to its own four printers, or every call picks a printer at random, so that callers meet
// on one printer and its lock. Each record is checked against the printer that was asked: a
// record never crosses to another printer.
#include "bench/loopback.h"
#include "bench/sections.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "lcl/lock/system_devices.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace tp7xx::bench {
namespace {

using NetworkDevice = quor::lcl::SystemNetworkDevice;
using Clock = std::chrono::steady_clock;

// Must stay a multiple of Threads: with OwnPrinters each thread polls Printers / Threads = 4 of
// them, and a remainder would leave printers that no thread polls.
constexpr int Printers = 64;
constexpr int Threads = 16;
constexpr auto Window = std::chrono::milliseconds(400);

enum class Targets { OwnPrinters, Random };

// Shared by all threads of a window, hence the atomics. A crossed record also counts as an
// exchange, while a failed poll counts only as failed and so lowers the rate.
struct Tally {
    std::atomic<std::uint64_t> exchanges{0};
    std::atomic<std::uint64_t> crossed{0};
    std::atomic<std::uint64_t> failed{0};
};

// Printer numbers 1..64; a thread's own printers are four in a row.
class TargetPicker {
public:
    // The seed depends on the thread number alone, so threads draw different sequences, and the
    // library and the floor run through the same ones.
    TargetPicker(Targets targets, int thread)
        : targets(targets), thread(thread), random(static_cast<unsigned>(thread) * 7919u + 1)
    {
    }
    int Next()
    {
        if (targets == Targets::Random) {
            return std::uniform_int_distribution<int>(1, Printers)(random);
        }
        // The step moves before it is used: thread 3 gets 3 * 4 + 1 + 1 = 14, then 15, 16 and 13,
        // and stays within 13 to 16.
        step = (step + 1) % (Printers / Threads);
        return thread * (Printers / Threads) + step + 1;
    }

private:
    Targets targets;
    int thread;
    int step = 0;
    std::mt19937 random;
};

std::vector<NetworkDevice> FleetDevices()
{
    // The order matters: LibraryPoll finds printer n at index n - 1.
    std::vector<NetworkDevice> devices;
    for (int n = 1; n <= Printers; ++n) {
        const std::string address = LoopbackAddress(n);
        devices.emplace_back(quor::lcl::DeviceInfo(quor::lcl::QUOR_VID_QUOR,
                                                   quor::lcl::QUOR_PID_TAGPRESS_720_SWIFT, L"",
                                                   L"bench-fleet-" + std::to_wstring(n)),
                             quor::common::Utf8ToWide(address.c_str(), address.size()));
    }
    return devices;
}

void LibraryPoll(int number, Tally& tally)
{
    // Each thread builds its own devices at its first poll, so no device object is used by two
    // threads, even when both ask the same printer.
    thread_local std::vector<NetworkDevice> devices = FleetDevices();
    try {
        const auto record = devices[static_cast<std::size_t>(number - 1)].GetStatus();
        // The length is tested first, so that NamesPrinter reads only a record of full length; one
        // of another length counts as crossed.
        if (record.size() != RecordLength || !NamesPrinter(record.data(), number)) {
            ++tally.crossed;
        }
        ++tally.exchanges;
    } catch (const quor::common::Exception&) {
        ++tally.failed;
    }
}

// Counts by the same rules as LibraryPoll, so that the two rates compare. After a failed exchange
// it returns at once, since the record may not have been filled.
void BarePoll(int number, Tally& tally)
{
    std::uint8_t record[RecordLength];
    if (!BareExchange(LoopbackAddress(number), record)) {
        ++tally.failed;
        return;
    }
    if (!NamesPrinter(record, number)) {
        ++tally.crossed;
    }
    ++tally.exchanges;
}

// Exchanges per second of all threads over one window.
double PollRate(Targets targets, bool library, Tally& total)
{
    Tally tally;
    std::vector<std::thread> threads;
    const auto deadline = Clock::now() + Window;
    const auto start = Clock::now();
    for (int t = 0; t < Threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the tally
        // is shared by reference, which holds because the threads are joined before it goes out of
        // scope.
        threads.emplace_back([&, t] {
            TargetPicker picker(targets, t);
            while (Clock::now() < deadline) {
                const int number = picker.Next();
                library ? LibraryPoll(number, tally) : BarePoll(number, tally);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Measured after the joins, because a poll begun before the deadline may end after it: 4100
    // exchanges in 0.41 s are 10000 per second, not the 10250 that the nominal 0.4 s would give.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The totals gather every window, the warm-up included, so a record crossed there still fails
    // the verdict although that window's rate is dropped.
    total.exchanges += tally.exchanges.load();
    total.crossed += tally.crossed.load();
    total.failed += tally.failed.load();
    return static_cast<double>(tally.exchanges.load()) / seconds;
}

void Fleet(Context& context, Targets targets, const std::string& path, double target)
{
    Tally libraryTotal;
    Tally floorTotal;
    std::vector<double> libraryRates;
    std::vector<double> floorRates;
    PollRate(targets, true, libraryTotal); // warm-up: threads' devices, lock files
    const int rounds = context.Rounds(7);
    for (int round = 0; round < rounds; ++round) {
        // The order swaps each round, so that neither side always runs second and a drift of the
        // machine's speed falls on both.
        if (round % 2 == 0) {
            libraryRates.push_back(PollRate(targets, true, libraryTotal));
            floorRates.push_back(PollRate(targets, false, floorTotal));
        } else {
            floorRates.push_back(PollRate(targets, false, floorTotal));
            libraryRates.push_back(PollRate(targets, true, libraryTotal));
        }
    }
    const double library = Median(libraryRates);
    const double floor = Median(floorRates);
    const bool clean = libraryTotal.crossed == 0 && floorTotal.crossed == 0;
    // A library median of 9500 /s against a floor of 10000 /s gives 0.95, which meets a target of
    // 0.9 and would miss one of 0.96.
    context.table.Add({path, FormatNumber(library, 0) + " /s", FormatNumber(floor, 0) + " /s",
                       FormatRatio(library / floor) + " rate", "≥ " + FormatRatio(target) + " rate",
                       Verdict(library / floor >= target)});
    context.notes.push_back(path + ": " + std::to_string(libraryTotal.exchanges.load()) +
                            " library exchanges, " + std::to_string(libraryTotal.failed.load()) +
                            " failed, " + std::to_string(libraryTotal.crossed.load()) +
                            " records crossed to another printer; floor " +
                            std::to_string(floorTotal.failed.load()) + " failed, " +
                            std::to_string(floorTotal.crossed.load()) + " crossed" +
                            (clean ? "" : "  <-- RECORDS CROSSED"));
    context.table.Add({path + ": records crossing to another printer",
                       std::to_string(libraryTotal.crossed.load()),
                       std::to_string(floorTotal.crossed.load()), "", "0", Verdict(clean)});
}

} // namespace

void RunThreadFleetBenchmarks(Context& context)
{
    std::vector<std::string> addresses;
    std::vector<int> numbers;
    for (int n = 1; n <= Printers; ++n) {
        addresses.push_back(LoopbackAddress(n));
        numbers.push_back(n);
    }
    // Address and number pair up by index, and NamesPrinter later checks records against those
    // numbers. The object has to outlive both Fleet calls, whose threads poll these addresses.
    Responders responders(addresses, numbers);
    Fleet(context, Targets::OwnPrinters,
          "64 printers × 16 threads, each thread on its own printers", 0.9);
    Fleet(context, Targets::Random, "64 printers × 16 threads, random targets", 0.8);
}

} // namespace tp7xx::bench
