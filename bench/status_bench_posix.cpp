// Status through the device class against a bare exchange with the same responder: time,
// heap allocations and system calls per call, and the lock's own system calls.
#include "bench/allocation_counter.h"
#include "bench/loopback.h"
#include "bench/sections.h"
#include "bench/syscall_count.h"

#include "common/exception.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/lock/system_devices.h"

#include <stdexcept>

namespace tp7xx::bench {
namespace {

using NetworkDevice = quor::lcl::SystemNetworkDevice;

// The responder is created with this number, and NamesPrinter expects it back: the text
// "printer-00" and 100 in byte 31.
constexpr int StatusPrinter = 100;
const std::string StatusAddress = "127.0.0.100";

quor::lcl::DeviceInfo Printer(const std::wstring& queueName)
{
    return quor::lcl::DeviceInfo(quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720_SWIFT,
                                 L"", queueName);
}

// The address is the wide form of StatusAddress. The two must stay equal, or the library and the
// bare exchange would talk to different responders.
NetworkDevice StatusDevice() { return NetworkDevice(Printer(L"bench-status"), L"127.0.0.100"); }

void LibraryStatus(NetworkDevice& device)
{
    const auto record = device.GetStatus();
    // The length is tested first, because NamesPrinter reads RecordLength bytes. A wrong record
    // throws, so a failed call cannot pass as a fast one.
    if (record.size() != RecordLength || !NamesPrinter(record.data(), StatusPrinter)) {
        throw std::runtime_error("the device class returned a wrong record");
    }
}

void BareStatus()
{
    std::uint8_t record[RecordLength];
    // Makes the same record check as LibraryStatus, so both sides of the comparison carry its
    // cost.
    if (!BareExchange(StatusAddress, record) || !NamesPrinter(record, StatusPrinter)) {
        throw std::runtime_error("the bare exchange failed");
    }
}

double AllocationsPerCall(NetworkDevice& device, int calls)
{
    const std::uint64_t before = ThreadAllocations();
    for (int i = 0; i < calls; ++i) {
        LibraryStatus(device);
    }
    // The counter is read before and after the loop: a rise of 3000 over 1000 calls gives 3.0.
    // Allocations inside LibraryStatus itself count too.
    return static_cast<double>(ThreadAllocations() - before) / calls;
}

// The three names must match the ones RunCount accepts. The status and bare runs connect to
// StatusAddress, so the caller's responder has to be alive meanwhile.
void AddSyscallRows(Context& context)
{
    constexpr int Calls = 500;
    const auto status = SyscallsPerCall("status", Calls);
    const auto bare = SyscallsPerCall("bare", Calls);
    const auto lock = SyscallsPerCall("lock", Calls);
    // One missing count drops all the rows, since the ratio needs two of them.
    if (!status || !bare || !lock) {
        context.notes.push_back("system calls: not counted (strace is missing or failed)");
        return;
    }
    context.table.Add({"system calls per status call", FormatNumber(Total(*status)),
                       FormatNumber(Total(*bare)), FormatRatio(Total(*status) / Total(*bare)), "",
                       ""});
    // The margin above 2 absorbs calls made outside the loop: over 500 calls, 25 extra ones raise
    // the average from 2 to 2.05, which still passes.
    context.table.Add({"system calls per lock and release, uncontended", FormatNumber(Total(*lock)),
                       "", "", "≤ 2", Verdict(Total(*lock) <= 2.05)});
    context.notes.push_back("status call, system calls: " + Breakdown(*status));
    context.notes.push_back("bare exchange, system calls: " + Breakdown(*bare));
    context.notes.push_back("lock and release, system calls: " + Breakdown(*lock));
}

} // namespace

void RunStatusBenchmarks(Context& context)
{
    Responders responder({StatusAddress}, {StatusPrinter});
    NetworkDevice device = StatusDevice();
    // Warm-up: costs that occur only on first use stay out of the medians.
    for (int i = 0; i < 200; ++i) {
        LibraryStatus(device);
        BareStatus();
    }
    // A quick run cuts the 21 rounds to 3 but keeps the batch of 200.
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
}

// Returns 0 on success, 1 when a call failed and 2 for bad arguments. For "status" and "bare" a
// responder must already be listening, because none is started here.
int RunCount(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2) {
        return 2;
    }
    const std::string& what = arguments[0];
    const int calls = std::stoi(arguments[1]);
    try {
        if (what == "status") {
            // Built once outside the loop, so its cost is spread over all the calls.
            NetworkDevice device = StatusDevice();
            for (int i = 0; i < calls; ++i) {
                LibraryStatus(device);
            }
        } else if (what == "bare") {
            for (int i = 0; i < calls; ++i) {
                BareStatus();
            }
        } else if (what == "lock") {
            const auto printer = Printer(L"bench-lock");
            for (int i = 0; i < calls; ++i) {
                // Constructed and destroyed on each pass, which makes one lock and one release per
                // call.
                quor::lcl::PrinterAccessSynchronizer lock(printer, 5000);
            }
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
