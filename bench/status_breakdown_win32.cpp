// tp7xx-status-breakdown: the networked status call through the C entry point
// (tp7xx_get_status with isNetworked = 1) against the operating-system work it must do, and
// where the difference goes. A real print queue on a Standard TCP/IP port with its registry key
// leads to a responder in a process of its own, so that this process holds the socket library
// only where a step starts it. Every step runs interleaved with the others; medians per call.
//
// Two runs: as a host that uses no sockets itself (each step's WSAStartup is the process's first
// and its WSACleanup the last), and as a host that keeps the socket library started.
#include "bench/harness.h"
#include "bench/windows_floor.h"

#include "common/tcp_print_device.h"
#include "common/unicode.h"
#include "fakes/print_queue_win32.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "native/export/tp7xx_native.h"
#include "lcl/discovery/spooler_info.h"
#include "net/network_info.h"
#include "fakes/port_key_win32.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tp7xx::bench;
using namespace tp7xx::bench::windows;

// Splits the networked status call into steps, pairs library steps with the bare system calls for
// the same work, and prints where the extra time goes. main sets up the responder process, the
// port's registry key, the print queue, the native module and a host handle, and Steps turns them
// into a list of callables. Measure gives one median per step in list order, and StepIndex names
// those positions for PrintBreakdown and AddTargetRow. The list is measured twice, the second time
// with an outer WSAStartup held. A step that returns false is counted, and the program then exits
// with 1.
const std::wstring QueueName = L"TP7xx Bench Status";
const std::wstring PortName = L"IP_127.0.0.150";
const std::wstring Address = L"127.0.0.150";
// The event used by both floor steps that lock: the whole floor and the lock step alone.
const std::wstring FloorEventName = L"Global\\QUOR.Tp7xxSync.bench-floor";

using GetStatusFunction = int32_t (*)(const char16_t*, int32_t, int32_t, uint8_t*, int32_t*);
// The C API's calls on a printer handle (tp7xx.h), found in the module by name.
struct HostPrinter;
using OpenHostFunction = int (*)(const char*, HostPrinter**);
using ReadStatusFunction = int (*)(HostPrinter*, uint8_t*, size_t);
using CloseFunction = int (*)(HostPrinter*);

std::wstring ModulePath()
{
    // Turns the slash-separated build path into a Windows path on drive Z, so /a/b.dll becomes
    // Z:\a\b.dll. The size is reduced by 1 to leave out the literal's terminating zero.
    std::wstring path = L"Z:" + quor::common::Utf8ToWide(TP7XX_NATIVE_MODULE_PATH,
                                                         sizeof(TP7XX_NATIVE_MODULE_PATH) - 1);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// An entry point of the native module; raises when it has none of that name.
template <class Function>
Function Entry(HMODULE module, const char* name)
{
    FARPROC found = GetProcAddress(module, name);
    if (found == nullptr) {
        throw std::runtime_error(std::string("the native module has no ") + name);
    }
    // The detour through void* avoids the compiler warning about a cast between unlike function
    // pointer types. Nothing checks the signature, so Function must match what the module exports.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

// The responder: this program again, in a process of its own.
class ResponderProcess {
public:
    // Returns only once the responder has answered a real exchange, so code after it can connect
    // at once.
    ResponderProcess()
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" serve " + Address;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line it is given, which is why it gets the
        // string's own buffer and not a constant.
        if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            throw std::runtime_error("cannot start the responder");
        }
        // Only the process handle is needed later, by the destructor.
        CloseHandle(process.hThread);
        WaitUntilAnswering();
    }
    // TerminateProcess does not wait for the end of the process, so the destructor gives it up to
    // 5 seconds before it lets go of the handle.
    ~ResponderProcess()
    {
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hProcess);
    }
    // A copy would terminate the same process and close the same handle a second time.
    ResponderProcess(const ResponderProcess&) = delete;
    ResponderProcess& operator=(const ResponderProcess&) = delete;

private:
    // Tries up to 100 times with 50 ms between tries, so about 5 seconds of waiting plus the tries
    // themselves. It starts the socket library for itself and releases it before it returns or
    // throws, which leaves this process without a reference to it for the first measurement.
    static void WaitUntilAnswering()
    {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        std::uint32_t ipv4 = 0;
        std::uint8_t record[RecordLength];
        bool answering = false;
        for (int attempt = 0; attempt < 100 && !answering; ++attempt) {
            answering = Resolve(Address, ipv4) && BareExchange(ipv4, record);
            if (!answering) {
                Sleep(50);
            }
        }
        WSACleanup();
        if (!answering) {
            throw std::runtime_error("the responder does not answer");
        }
    }

    PROCESS_INFORMATION process{};
};

struct Step {
    std::string name;
    // Does the work once and tells whether it succeeded; Measure counts each false.
    std::function<bool()> run;
};

// Resolves the address once, before any timing, so that the exchange steps start from a number and
// do not pay for a lookup. Its WSAStartup is matched by a WSACleanup, as everywhere before the
// first measurement.
std::uint32_t ResolvedAddress()
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    std::uint32_t ipv4 = 0;
    Resolve(Address, ipv4);
    WSACleanup();
    return ipv4;
}

// Puts one WSAStartup and one WSACleanup around the work. Winsock counts these per process: with
// no other reference held, each step pays for a full start and stop, and while main holds one they
// only move the count. The two runs differ by exactly this.
template <class Work>
bool WithSocketLibrary(Work&& work)
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    const bool done = work();
    WSACleanup();
    return done;
}

// The list outlives this function, so the lambdas capture the printer, the queue name, the
// pointers and the address by value; the names at the top of the namespace are globals and need no
// capture. The order is fixed by StepIndex, and the two must change together.
std::vector<Step> Steps(GetStatusFunction getStatus, ReadStatusFunction readStatus,
                        HostPrinter* host, std::uint32_t ipv4)
{
    const quor::lcl::DeviceInfo printer(quor::lcl::QUOR_VID_QUOR,
                                        quor::lcl::QUOR_PID_TAGPRESS_720_SWIFT, L"", QueueName);
    // wchar_t has 16 bits on Windows, so copying unit by unit gives the same UTF-16 text in the
    // type the C entry point takes.
    const std::u16string queue(QueueName.begin(), QueueName.end());
    return {
        {"L: tp7xx_get_status",
         [=] {
             std::uint8_t record[RecordLength];
             std::int32_t length = 0;
             return getStatus(queue.c_str(), 1, 0, record, &length) == 0 && length == RecordLength;
         }},
        {"L: tp7xx_read_status on an open host handle",
         [=] {
             std::uint8_t record[RecordLength];
             // All calls share the handle that main opened, so it may be closed only after the
             // last measurement.
             return readStatus(host, record, RecordLength) == 0;
         }},
        {"F: whole floor",
         [] {
             std::uint8_t record[RecordLength];
             return FloorStatus(QueueName, FloorEventName, record);
         }},
        {"L: SpoolerInfo",
         [] { return quor::native::SpoolerInfo(QueueName.c_str()).portName == PortName; }},
        {"F: spooler",
         [] {
             std::wstring port;
             return SpoolerLookup(QueueName, port);
         }},
        {"L: NetworkInfo::GetIPAddress",
         [] { return quor::NetworkInfo().GetIPAddress(PortName.c_str(), 1) == Address; }},
        {"F: port key + resolution",
         [] {
             return WithSocketLibrary([] {
                 std::wstring address;
                 std::uint32_t ipv4 = 0;
                 return PortAddress(PortName, address) && Resolve(address, ipv4);
             });
         }},
        {"L: PrinterAccessSynchronizer",
         [=] {
             // The lock needs a name: it is then held until the return and released within the
             // timed call.
             quor::lcl::PrinterAccessSynchronizer lock(printer, 5000);
             return true;
         }},
        {"F: lock event", [] { return LockEvent(FloorEventName); }},
        {"L: TcpPrintDevice exchange",
         [] {
             quor::common::TcpPrintDevice transport(Address);
             // The && fixes the order, three bytes out and then one record back, and a short write
             // skips the read.
             return transport.Write({0x1B, 0x41, 0x00}) == 3 &&
                    transport.Read(RecordLength).size() == RecordLength;
         }},
        {"F: bare exchange",
         [=] {
             // The library's transport is compared with this step, so the start and cleanup of the
             // socket library are counted on the floor's side as well.
             return WithSocketLibrary([=] {
                 std::uint8_t record[RecordLength];
                 return BareExchange(ipv4, record);
             });
         }},
        {"X: WSAStartup + WSACleanup",
         [] {
             SocketLibraryStartAndCleanup();
             return true;
         }},
        {"X: exchange with a bounded connect",
         [=] {
             return WithSocketLibrary([=] {
                 std::uint8_t record[RecordLength];
                 return GuardedExchange(ipv4, record);
             });
         }},
        {"X: WSAAddressToStringW",
         [=] { return WithSocketLibrary([=] { return AddressText(ipv4); }); }},
        {"X: socket + closesocket",
         [] { return WithSocketLibrary([] { return OnFreshSocket(SocketCalls::None); }); }},
        {"X: + 2 ioctlsocket",
         [] {
             // Does the same as the socket step before it plus the two calls, so the difference
             // between the two medians is the price of those calls. The timeout step below works
             // the same way.
             return WithSocketLibrary([] { return OnFreshSocket(SocketCalls::BlockingOffAndOn); });
         }},
        {"X: + 2 setsockopt",
         [] { return WithSocketLibrary([] { return OnFreshSocket(SocketCalls::BothTimeouts); }); }},
    };
}

// Indices into Steps(), in its order.
enum StepIndex {
    // Seventeen names for seventeen steps, counted from 0. A step inserted in Steps() needs its
    // name at the same place here, or every later row would show another step's time.
    Library,
    ReadStatus,
    Floor,
    LSpooler,
    FSpooler,
    LAddress,
    FAddress,
    LLock,
    FLock,
    LExchange,
    FExchange,
    StartCleanup,
    GuardedConnect,
    AddressToText,
    BareSocket,
    BlockingSwitch,
    Timeouts
};

// Median seconds per call of every step, in the order of Steps().
std::vector<double> Measure(const std::vector<Step>& steps, int rounds, int batch, int& failures)
{
    std::vector<std::function<void()>> variants;
    for (const Step& step : steps) {
        // The lambda refers to the element in steps and to the caller's counter, and both outlive
        // the call below. The counter is not reset here, so it adds up over the warm-up and both
        // runs.
        variants.push_back([&step, &failures] {
            if (!step.run()) {
                ++failures;
            }
        });
    }
    return InterleaveMany(rounds, batch, variants);
}

void PrintBreakdown(const std::string& title, const std::vector<double>& t)
{
    Table table({"step", "library", "floor", "ratio", "excess", ""});
    // The excess stops at zero while the ratio does not: 30 µs against 20 µs gives 1.5 and +10 µs,
    // and 18 µs against 20 µs gives 0.9 and +0.
    auto pair = [&](const std::string& name, double library, double floor) {
        table.Add({name, FormatSeconds(library), FormatSeconds(floor),
                   FormatRatio(library / floor) + " time",
                   "+" + FormatSeconds(std::max(0.0, library - floor)), ""});
    };
    pair("whole call: tp7xx_get_status vs the floor", t[Library], t[Floor]);
    pair("spooler: SpoolerInfo vs OpenPrinterW + 2 GetPrinterW + ClosePrinter", t[LSpooler],
         t[FSpooler]);
    pair("port key + resolution: NetworkInfo::GetIPAddress vs WSAStartup + key + getaddrinfo + "
         "WSACleanup",
         t[LAddress], t[FAddress]);
    pair("lock: PrinterAccessSynchronizer (kept event and mutex: one wait, SetEvent, "
         "ReleaseMutex) vs CreateEventExW + wait + SetEvent + CloseHandle",
         t[LLock], t[FLock]);
    pair("exchange: TcpPrintDevice vs WSAStartup + blocking connect + send + recv + close + "
         "WSACleanup",
         t[LExchange], t[FExchange]);
    table.Add({"piece: WSAStartup + WSACleanup", FormatSeconds(t[StartCleanup]), "", "", "", ""});
    // The floor is the bare exchange again, which does the same work with a blocking connect.
    pair("piece: a connect bounded with non-blocking mode, select, 2 ioctlsocket and 2 setsockopt "
         "vs a blocking one",
         t[GuardedConnect], t[FExchange]);
    // These times are differences of medians, so noise can push a small one below zero; it is then
    // shown as 0.
    auto piece = [&](const std::string& name, double seconds) {
        table.Add({"piece: " + name, FormatSeconds(std::max(0.0, seconds)), "", "", "", ""});
    };
    piece("WSAAddressToStringW", t[AddressToText] - t[StartCleanup]);
    // The socket step already contains the library's start, its cleanup and the socket itself, so
    // subtracting it leaves the two calls.
    piece("2 ioctlsocket (FIONBIO off and on)", t[BlockingSwitch] - t[BareSocket]);
    piece("2 setsockopt (SO_SNDTIMEO, SO_RCVTIMEO)", t[Timeouts] - t[BareSocket]);
    // What is left of the bounded connect once its known parts are taken out. With medians of 100
    // for it, 80 for the bare exchange, 10 for the socket, 14 with ioctlsocket and 13 with
    // setsockopt, the rest is 100 - 80 - 4 - 3 = 13.
    piece("select and the rest of that connect", t[GuardedConnect] - t[FExchange] -
                                                     (t[BlockingSwitch] - t[BareSocket]) -
                                                     (t[Timeouts] - t[BareSocket]));
    std::cout << "### " << title << "\n\n";
    table.Print(std::cout);
    std::cout << '\n';
}

// The call a host makes most, against the exchange it cannot do without: the target.
void AddTargetRow(Table& table, const std::string& host, const std::vector<double>& t)
{
    // The divisor contains a WSAStartup and a WSACleanup per call. That weighs in the first run,
    // while in the second they only change a reference count, so the same limit is harder to meet
    // there.
    const double ratio = t[ReadStatus] / t[FExchange];
    table.Add({"tp7xx_read_status on an open host handle vs a bare Winsock exchange (socket, "
               "connect, send 3, receive 32, close), " +
                   host,
               FormatSeconds(t[ReadStatus]), FormatSeconds(t[FExchange]),
               FormatRatio(ratio) + " time", "≤ 1.20× time", Verdict(ratio <= 1.20)});
}

} // namespace

int main(int argc, char** argv)
{
    // The child that ResponderProcess starts arrives here. It has to branch off before the set-up
    // below, or it would start a responder of its own.
    if (argc == 3 && std::string(argv[1]) == "serve") {
        return Serve(quor::common::Utf8ToWide(argv[2], std::char_traits<char>::length(argv[2])));
    }
    const bool quick = argc == 2 && std::string(argv[1]) == "--quick";
    try {
        // The responder, the key and the queue are locals, so they are destroyed in reverse order,
        // also when a later step throws: first the queue, then the key of its port, then the
        // process.
        ResponderProcess responder;
        tp7xx::test::PortKey key(PortName);
        // The address is in the registry before the queue is created on the port, as the lookup
        // steps read it from there.
        if (!key.Created() || !key.Set(L"IPAddress", Address)) {
            throw std::runtime_error("cannot write the port's registry key");
        }
        tp7xx::test::ScopedPrintQueue queue(QueueName, PortName);
        HMODULE module = LoadLibraryW(ModulePath().c_str());
        if (module == nullptr) {
            throw std::runtime_error("cannot load the native module");
        }
        const auto getStatus = Entry<GetStatusFunction>(module, "tp7xx_get_status");
        const auto openHost = Entry<OpenHostFunction>(module, "tp7xx_open_host");
        const auto readStatus = Entry<ReadStatusFunction>(module, "tp7xx_read_status");
        const auto close = Entry<CloseFunction>(module, "tp7xx_close");
        HostPrinter* host = nullptr;
        if (openHost(quor::common::WideToUtf8(Address).c_str(), &host) != 0) {
            throw std::runtime_error("tp7xx_open_host refused the responder's address");
        }
        const auto steps = Steps(getStatus, readStatus, host, ResolvedAddress());
        const int rounds = quick ? 3 : 15;
        const int batch = quick ? 2 : 10;
        int failures = 0;
        Measure(steps, 1, 3, failures); // warm-up
        // Each WSAStartup this program has made so far has had its WSACleanup, so it holds no
        // reference of its own during this run.
        const auto alone = Measure(steps, rounds, batch, failures);
        WSADATA data{};
        // This reference is held through the whole second run, so a step's own WSACleanup is never
        // the last one.
        WSAStartup(MAKEWORD(2, 2), &data);
        const auto held = Measure(steps, rounds, batch, failures);
        WSACleanup();
        Table target;
        AddTargetRow(target,
                     "a host that uses no sockets itself (WSAStartup and WSACleanup "
                     "around each)",
                     alone);
        AddTargetRow(target, "a host that keeps the socket library started", held);
        std::cout << "### the status call on an open printer handle\n\n";
        target.Print(std::cout);
        std::cout << '\n';
        PrintBreakdown("a host that uses no sockets itself", alone);
        PrintBreakdown("a host that keeps the socket library started", held);
        // A failed call is still timed, so the tables may include it; the warning and the exit
        // code say that they should not be relied on.
        if (failures != 0) {
            std::cout << "WARNING: " << failures << " step calls failed\n";
        }
        // The function behind this pointer lives in the module, so the handle has to be closed
        // before the module is unloaded.
        close(host);
        FreeLibrary(module);
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "tp7xx-status-breakdown: " << error.what() << "\n";
        return 1;
    }
}
