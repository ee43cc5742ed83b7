// tp7xx-soak: many processes at one network printer that drips its replies, each status call
// through the printer access lock and a TCP connection of its own, as hosts call the library.
// Every call must give the record: none busy, none failed, no two exchanges at once, no
// connection without a request. Failures are counted with their error lines.
//   tp7xx-soak [--runs N] [--processes N] [--calls N] [--drip MS] [--usb]   (10, 8, 100, 2)
// The printer listens on 127.0.0.171:9100 (run it in a network namespace of its own, see the
// README's benchmarks), or with --usb on the system's USB stand-in (a named pipe, a
// pseudo-terminal), reached through the USB transport.
#include "bench/soak_process.h"

#include "common/exception.h"
#include "common/log.h"
#include "common/tcp_print_device.h"
#include "common/unicode.h"
#include "common/usb_print_device.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/tp_device.h"
#include "lcl/tp_network_device.h"
#include "sim/engine.h"
#include "sim/tcp_server.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using NetworkDevice =
    quor::lcl::TpNetworkDevice<quor::common::TcpPrintDevice, quor::lcl::PrinterAccessSynchronizer>;
using UsbDevice =
    quor::lcl::TpDevice<quor::common::UsbPrintDevice, quor::lcl::PrinterAccessSynchronizer>;

const char* const PrinterAddress = "127.0.0.171";
const wchar_t* const QueueName = L"tp7xx soak printer";

// The defaults hold for whatever the command line leaves out; the numbers it does give must be
// above zero.
struct Options {
    int runs = 10;
    int processes = 8;
    int calls = 100;
    int dripMs = 2;
    bool usb = false;
};

// The error lines of one child, kept for its result file.
class ErrorLines : public quor::common::ILogger {
public:
    // The log is handed this object's address, which is why copying is deleted and the destructor
    // takes the address back.
    ErrorLines() { quor::common::Log::AddLogger(this); }
    ~ErrorLines() override { quor::common::Log::RemoveLogger(this); }
    ErrorLines(const ErrorLines&) = delete;
    ErrorLines& operator=(const ErrorLines&) = delete;

    void WriteError(const wchar_t* text) override { lines.push_back(text); }
    void WriteWarning(const wchar_t* text) override
    {
        // Warnings travel with the errors and show up in the final tally, but they do not raise
        // the failure count.
        lines.push_back(L"warning: " + std::wstring(text));
    }
    void WriteInformation(const wchar_t*) override {}

    std::vector<std::wstring> lines;
};

// Makes a new device for each call and drops it when the call returns, so no lock or connection is
// carried over from one status request to the next.
std::vector<std::uint8_t> StatusOf(const std::string& target)
{
    const std::wstring wide = quor::common::Utf8ToWide(target.data(), target.size());
    // The prefix counts only at the very start. "usb:/dev/pts/3" loses its first four characters
    // and opens "/dev/pts/3"; a plain address goes to the network device whole.
    if (target.rfind("usb:", 0) == 0) {
        return UsbDevice(quor::lcl::DeviceInfo(quor::lcl::QUOR_VID_QUOR,
                                               quor::lcl::QUOR_PID_TAGPRESS_720, wide.substr(4),
                                               QueueName))
            .GetStatus();
    }
    return NetworkDevice(quor::lcl::NetworkPrinterInfo(QueueName), wide).GetStatus();
}

// A child: its calls to the printer at target (an address, or "usb:" and a device path), then
// "failures N" and every error line in the result file.
int RunClient(const std::string& target, int calls, const std::string& resultPath)
{
    // Must exist before the first call, or that call's error lines would be missing from the
    // result file.
    ErrorLines log;
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        try {
            if (StatusOf(target).size() != 32) {
                ++failures;
                // A wrong length throws nothing, so the line that explains this failure is added
                // here.
                log.lines.push_back(L"a record of another length");
            }
        } catch (const quor::common::Exception&) {
            ++failures; // its error line is in the log
        }
    }
    // Written only after the last call, so a child that dies midway leaves no count behind, and
    // the parent then treats all its calls as failed.
    std::ofstream result(resultPath, std::ios::trunc);
    result << "failures " << failures << '\n';
    for (const std::wstring& line : log.lines) {
        result << quor::common::WideToUtf8(line) << '\n';
    }
    return result ? 0 : 1;
}

// What the printer saw: connections that never brought a request, with their neighbours.
class ConnectionWatch {
public:
    void Note(const tp7xx::sim::TraceEvent& event)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        switch (event.kind) {
        case tp7xx::sim::TraceEvent::Kind::Begin:
            open.insert(event.connection);
            silent.insert(event.connection);
            // The new connection is already in the set, so a size above 1 means another had not
            // ended yet. If A begins, B begins and then A ends, the count rises by one; if A ends
            // before B begins, it stays.
            if (open.size() > 1) {
                ++beganWhileAnotherWasOpen;
            }
            break;
        case tp7xx::sim::TraceEvent::Kind::Frame:
            silent.erase(event.connection);
            break;
        case tp7xx::sim::TraceEvent::Kind::End:
            open.erase(event.connection);
            // Still being in the silent set at the end means no frame ever came. Erasing it here
            // also keeps WithoutRequest() from counting it twice.
            if (silent.erase(event.connection) != 0) {
                ++withoutRequest;
            }
            break;
        }
    }

    std::size_t WithoutRequest() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        // Adds the connections that are still open and have sent nothing so far to those that
        // ended that way.
        return withoutRequest + silent.size();
    }
    std::size_t BeganWhileAnotherWasOpen() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return beganWhileAnotherWasOpen;
    }

private:
    mutable std::mutex mutex;
    std::set<tp7xx::sim::ConnectionId> open;
    std::set<tp7xx::sim::ConnectionId> silent;
    std::size_t withoutRequest = 0;
    std::size_t beganWhileAnotherWasOpen = 0;
};

// The totals of one run over all its client processes; errors maps each distinct line to the
// number of times it was seen.
struct RunResult {
    int calls = 0;
    int failures = 0;
    std::size_t overlaps = 0;
    std::size_t withoutRequest = 0;
    std::size_t closingNeighbours = 0;
    double seconds = 0;
    std::map<std::string, int> errors;
};

// Run and process number keep the files of different children apart: run 1, process 0 on Linux
// gives "/tmp/tp7xx-soak-1-0.txt". The parent passes the path to the child and later builds the
// same one to read it.
std::string ResultPath(int run, int process)
{
#ifdef _WIN32
    const char* folder = std::getenv("TEMP");
#else
    const char* folder = "/tmp";
#endif
    return std::string(folder != nullptr ? folder : ".") + "/tp7xx-soak-" + std::to_string(run) +
           "-" + std::to_string(process) + ".txt";
}

// One complete run: sets up a fresh printer, starts all clients at it, gathers their result files
// and then reads what the printer counted. No counts carry over from an earlier run.
RunResult RunOnce(const Options& options, int run)
{
    tp7xx::sim::PrinterState state = tp7xx::sim::PrinterState::Default();
    state.faults.dripIntervalMs = static_cast<std::uint32_t>(options.dripMs);
    tp7xx::sim::Engine engine(state);
    ConnectionWatch watch;
    // The trace holds a reference to the watch, so the watch must outlive the events. The servers
    // are declared after both it and the engine and are therefore destroyed first.
    engine.SetTrace([&watch](const tp7xx::sim::TraceEvent& event) { watch.Note(event); });
    std::unique_ptr<tp7xx::sim::TcpServer> network;
    std::unique_ptr<tp7xx::bench::SoakUsbPrinter> usb;
    std::string target = PrinterAddress;
    // The printer is set up before any client starts, and outside the measured time.
    if (options.usb) {
        usb = tp7xx::bench::ServeOverUsbStandIn(engine);
        target = "usb:" + usb->DevicePath();
    } else {
        network = std::make_unique<tp7xx::sim::TcpServer>(engine, PrinterAddress);
    }

    const auto start = Clock::now();
    std::vector<std::unique_ptr<tp7xx::bench::SoakProcess>> clients;
    // All clients are started before the first is waited for; waiting inside this loop would run
    // them one after another, and nothing would compete for the lock.
    for (int i = 0; i < options.processes; ++i) {
        clients.push_back(std::make_unique<tp7xx::bench::SoakProcess>(std::vector<std::string>{
            "client", target, std::to_string(options.calls), ResultPath(run, i)}));
    }
    RunResult result;
    for (int i = 0; i < options.processes; ++i) {
        const int code = clients[static_cast<std::size_t>(i)]->Wait();
        std::ifstream file(ResultPath(run, i));
        std::string word;
        int failures = -1;
        // A child that exits with an error or leaves no readable count is charged with all its
        // calls: with 100 calls each, one such child adds 100 failures but a single error line.
        // Its file, if there is one, stays in place.
        if (code != 0 || !(file >> word >> failures) || word != "failures") {
            result.failures += options.calls;
            ++result.errors["a client process ended without its result (exit " +
                            std::to_string(code) + ")"];
            continue;
        }
        result.failures += failures;
        std::string line;
        // Reads the rest of the "failures N" line, which the extraction above left unread. Without
        // this, an empty text would be tallied as an error for every client.
        std::getline(file, line);
        while (std::getline(file, line)) {
            ++result.errors[line];
        }
        // Closed before removal, because Windows does not normally delete a file that is still
        // open.
        file.close();
        std::remove(ResultPath(run, i).c_str());
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Gives the exchanges counted so far up to 20 seconds to complete before the printer's counts
    // are read. The run's time is already taken, so this wait is not part of it.
    engine.WaitForCompletedExchanges(engine.ExchangeCount(), std::chrono::seconds(20));
    result.calls = options.processes * options.calls;
    result.overlaps = engine.OverlapCount();
    result.withoutRequest = watch.WithoutRequest();
    result.closingNeighbours = watch.BeganWhileAnotherWasOpen();
    return result;
}

// Returns false on the first argument it cannot use. Options read before that keep their new
// values, so the caller must not go on with them.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Handled before the check for a following value, since this option takes none and may
        // come last.
        if (name == "--usb") {
            options.usb = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        // Text that is not a number becomes 0 here and is refused together with real zeros and
        // negative values, so "--drip 0" is an error too.
        const int value = std::atoi(argv[++i]);
        if (value <= 0) {
            return false;
        }
        if (name == "--runs") {
            options.runs = value;
        } else if (name == "--processes") {
            options.processes = value;
        } else if (name == "--calls") {
            options.calls = value;
        } else if (name == "--drip") {
            options.dripMs = value;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The program is also its own client: RunOnce passes "client", the target, the number of calls
    // and the result path, which with the program name makes five arguments. This comes before
    // option parsing, which would reject the word "client".
    if (argc == 5 && std::string(argv[1]) == "client") {
        return RunClient(argv[2], std::atoi(argv[3]), argv[4]);
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << "usage: tp7xx-soak [--runs N] [--processes N] [--calls N] [--drip MS] "
                     "[--usb]\n";
        return 2;
    }
    std::cout << "### soak: " << options.processes << " processes x " << options.calls
              << " status calls, a printer dripping each reply at " << options.dripMs
              << " ms a byte, " << (options.usb ? "on the USB stand-in" : "over TCP") << "\n\n"
              << "| run | calls | failed | overlaps | connections without a request | opened "
                 "beside a closing one | seconds |\n|---|---|---|---|---|---|---|\n";
    int failed = 0;
    std::map<std::string, int> errors;
    for (int run = 1; run <= options.runs; ++run) {
        const RunResult result = RunOnce(options, run);
        std::cout << "| " << run << " | " << result.calls << " | " << result.failures << " | "
                  << result.overlaps << " | " << result.withoutRequest << " | "
                  << result.closingNeighbours << " | " << result.seconds << " |\n"
                  << std::flush;
        // Failed calls and overlapping exchanges together decide the exit code; the table's other
        // columns are only reported.
        failed += result.failures + static_cast<int>(result.overlaps);
        for (const auto& [text, count] : result.errors) {
            // Equal lines from different runs are merged, so the list at the end shows each text
            // once with its total.
            errors[text] += count;
        }
    }
    std::cout << '\n';
    for (const auto& [text, count] : errors) {
        std::cout << "- " << count << "x " << text << '\n';
    }
    // Exit code 0 means no failed call and no overlap in any run, 1 means at least one; 2 is kept
    // for a wrong command line.
    return failed == 0 ? 0 : 1;
}
