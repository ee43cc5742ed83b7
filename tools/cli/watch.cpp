/*
 * Polls a set of printers through the fleet engine and writes a line when a printer's rows differ
 * from those of its previous poll, then a summary. The command line becomes a target list, which
 * Watcher registers with the engine. Results come back through Take, which updates the counters,
 * writes any change and stores the new rows for the next comparison. A second thread watches the
 * clock and the interruption and stops the engine. The summary reads the same counters without a
 * lock, so it has to wait until the engine's run has returned and that thread is joined.
 */
#include "tools/cli/watch.h"

#include "fleet/fleet.h"
#include "lcl/status_info.h"
#include "tools/cli/calendar_time.h"
#include "tools/cli/record_format.h"
#include "tools/shared/terminal_text.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/error_text.h"
#include "tools/shared/fleet_target.h"
#include "tools/shared/input_files.h"
#include "tools/shared/log_echo.h"
#include "tools/shared/target_file.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

namespace tp7xx::cli {
namespace {

using Json = nlohmann::ordered_json;
using SystemTime = std::chrono::system_clock;
using quor::fleet::PollResult;

constexpr std::uint64_t MinimumIntervalMs = 100;
// How many of the slowest printers the summary names.
constexpr std::size_t SlowestShown = 5;
// The row that says whether the printer answered: its print state, or "no answer (...)".
const char* const StateField = "print state";

// What is remembered of one printer between polls. A poll without a record replaces state but
// leaves lastKnown alone, so the two differ exactly while the printer gives no record.
struct Watched {
    FleetTarget target;
    std::optional<Rows> state;     // none before the first poll
    std::optional<Rows> lastKnown; // the rows of its last record, kept while it gives none
    std::uint64_t polls = 0;
    std::uint64_t failures = 0;
    std::chrono::milliseconds slowest{0};
};

// Gathers the targets in a fixed order: queues, hosts, devices, then the targets file. It runs
// before anything is polled, so a bad argument ends the command with no output line written. A
// host is parsed here only to have a bad text refused; the text itself is what is kept.
std::vector<FleetTarget> WatchedTargets(const std::vector<std::string>& queues,
                                        const WatchOptions& options)
{
    std::vector<FleetTarget> targets;
    for (const auto& queue : queues) {
        if (queue.empty()) {
            throw UsageError("QUEUE is empty");
        }
        targets.push_back({Target{queue, {}, {}}, {}, {}, 0, {}});
    }
    for (const auto& host : options.hosts) {
        ParseHost(host);
        targets.push_back({Target{{}, host, {}}, {}, {}, 0, {}});
    }
    for (const auto& device : options.devices) {
        targets.push_back({Target{{}, {}, device}, {}, {}, 0, {}});
    }
    if (!options.targetsFile.empty()) {
        for (auto& target : ReadTargetFile(options.targetsFile)) {
            targets.push_back(std::move(target));
        }
    }
    if (targets.empty()) {
        throw UsageError("expected one or more printers: QUEUE..., --host HOST, --device PATH, "
                         "--targets FILE");
    }
    return targets;
}

// A poll's outcome as every command tells it: the record's rows, or the failure (with its
// reason and advice) in the one row "print state: no answer (...)". A reply that cannot be a
// status record (garbage, another server on the port) is such a failure, as `status` says.
struct Outcome {
    Rows state;
    std::optional<quor::native::Failure> failure;
    ErrorText text;
};

// Both branches give rows whose first one is read as the printer's state, in the change line and
// in the count of failures, so the rows must not be empty. On success the failure is none and the
// text stays blank.
Outcome OutcomeOf(const PollResult& result)
{
    const std::optional<quor::native::Failure> failure = FailureOfPoll(result);
    if (!failure) {
        return {StateRows(quor::lcl::StatusInfo(
                    std::vector<std::uint8_t>(result.record.begin(), result.record.end()))),
                std::nullopt,
                {}};
    }
    const ErrorText text = DescribeFailure(*failure);
    return {{{StateField, "no answer (" + text.reason + ")"}}, failure, text};
}

// None means either that there are no rows yet or that they lack this field; Changes treats both
// alike and tries the next source.
std::optional<std::string> ValueOf(const std::optional<Rows>& rows, const std::string& field)
{
    if (rows) {
        for (const auto& row : *rows) {
            if (row.first == field) {
                return row.second;
            }
        }
    }
    return std::nullopt;
}

// The UTC form ends in Z and goes into the JSON lines; the other goes into the plain ones. The
// longer form takes 20 characters for a four-digit year, well within the buffer.
std::string TimeText(SystemTime::time_point time, bool utc)
{
    const std::tm parts = CalendarTime(SystemTime::to_time_t(time), utc);
    char text[32];
    std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// field: from -> to, for every row that differs. A field the last poll did not have (it gave
// no record) is compared with the printer's last known record, so a printer that comes back
// reads "no answer -> idle" and one that goes away "idle -> no answer"; only a printer never
// heard of has no "from".
Json Changes(const Watched& printer, const Rows& after)
{
    // Say the last record read "idle" and the printer then stopped answering. On its return, print
    // state is found in the current state and reads "no answer (...)" -> "idle", while the other
    // rows are found only in lastKnown and are listed only if they changed meanwhile. Rows that
    // have vanished from the new outcome are not listed.
    Json changes = Json::array();
    for (const auto& row : after) {
        std::optional<std::string> from = ValueOf(printer.state, row.first);
        if (!from) {
            from = ValueOf(printer.lastKnown, row.first);
        }
        if (from && *from == row.second) {
            continue;
        }
        changes.push_back({{"field", row.first},
                           {"from", from ? Json(*from) : Json(nullptr)},
                           {"to", row.second}});
    }
    return changes;
}

Json LabelsJson(const FleetTarget& target)
{
    Json labels = Json::object();
    for (const auto& [name, value] : target.labels) {
        labels[name] = value;
    }
    return labels;
}

// Owns the engine and the counters. The list of printers is filled in the constructor and does not
// grow afterwards, so the positions in indexOf stay valid. Only countReached is atomic; the other
// counters belong to the result callback while the engine runs.
class Watcher {
public:
    Watcher(Context& context, std::vector<FleetTarget> targets, bool network,
            std::chrono::milliseconds interval, std::uint64_t count)
        : context(context), count(count)
    {
        for (auto& target : targets) {
            const auto id = fleet.Add(FleetTargetOf(target.target, network, interval));
            // The position is taken before the push, so it is the one the new entry will get. The
            // target is moved from only after the engine's own description has been built from it.
            indexOf.emplace(id, printers.size());
            Watched printer;
            printer.target = std::move(target);
            printers.push_back(std::move(printer));
        }
        left = printers.size();
    }

    // Runs until Stop; the count ends it from inside.
    void Run()
    {
        fleet.Run([this](const PollResult& result) { Take(result); });
    }
    void Stop() { fleet.Stop(); }
    bool CountReached() const { return countReached.load(); }

    void WriteEnd(const std::string& reason) const;

private:
    void Take(const PollResult& result)
    {
        // Results carry the engine's id, not a position; at() would throw for an id that was not
        // registered here.
        Watched& printer = printers[indexOf.at(result.target)];
        ++printer.polls;
        // Measured from the time the poll was due, so waiting for a turn counts too: due at 10.000
        // s and finished at 10.350 s gives 350 ms, even if the exchange itself was short.
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(result.finished - result.due);
        printer.slowest = std::max(printer.slowest, took);
        Outcome outcome = OutcomeOf(result);
        if (outcome.failure) {
            ++printer.failures;
            // The key is the whole state text, such as "no answer (...)", so failures with
            // different reasons are counted apart.
            ++failuresByReason[outcome.state.front().second];
        }
        // The full rows are compared, reason included, so a printer that keeps failing writes a
        // new line only when its reason changes. The line must be written before the state is
        // replaced, because Changes reads the old one.
        if (!printer.state || *printer.state != outcome.state) {
            WriteChange(printer, outcome);
            printer.state = outcome.state;
        }
        // Comes last because it moves the rows away; they have already been written and copied
        // into state.
        if (!outcome.failure) {
            printer.lastKnown = std::move(outcome.state);
        }
        ++polls;
        // Each printer has its own quota. With a count of 3 and two printers, the first to reach 3
        // is removed and left drops to 1; the other goes on, and its third poll brings left to 0
        // and stops the engine.
        if (count != 0 && printer.polls == count) {
            fleet.Remove(result.target);
            if (--left == 0) {
                countReached = true;
                fleet.Stop();
            }
        }
    }

    void WriteChange(const Watched& printer, const Outcome& outcome) const
    {
        const Json changes = Changes(printer, outcome.state);
        const std::string stateText = outcome.state.front().second;
        const std::string name = printer.target.target.Describe();
        if (context.json) {
            // Named as the exporter's metrics and page name it: the queue, address or path as
            // written, and its route.
            const Target& target = printer.target.target;
            Json line{{"time", TimeText(context.clock.Now(), true)},
                      {"printer", target.Name()},
                      {"route", target.RouteName()}};
            if (!printer.target.labels.empty()) {
                line["labels"] = LabelsJson(printer.target);
            }
            // The state is repeated outside the changes, so a reader of the lines need not search
            // the list. The code, reason and advice appear only for a poll without a record.
            line["state"] = stateText;
            // Why there is no record, with the code and the advice `status` and doctor give.
            if (outcome.failure) {
                line["code"] = quor::native::CResult(outcome.failure->code);
                line["reason"] = outcome.text.reason;
                if (!outcome.text.hint.empty()) {
                    line["try"] = outcome.text.hint;
                }
            }
            line["changes"] = changes;
            context.out << line.dump() << '\n' << std::flush;
            return;
        }
        std::string what;
        // On a first poll every row counts as changed, with no earlier value. The plain line says
        // "first poll" instead of listing them; the JSON line keeps the list, with null as "from".
        if (!printer.state) {
            what = "first poll";
        } else {
            for (const auto& change : changes) {
                const Json& from = change.at("from");
                what += (what.empty() ? "" : ", ") + change.at("field").get<std::string>() + " " +
                        (from.is_null() ? std::string("?") : from.get<std::string>()) + " -> " +
                        change.at("to").get<std::string>();
            }
        }
        // Names and state texts can come from outside the program, so they pass through ShownText
        // before reaching the terminal. The flush lets a reader on a pipe see the line at once.
        context.out << TimeText(context.clock.Now(), false) << "  " << ShownText(name) << "  "
                    << ShownText(stateText) << "  (" << ShownText(what) << ")\n"
                    << std::flush;
    }

    // Printers without a finished poll are left out, since their zero would say nothing. With
    // eight polled printers the five longest remain; with two, both do. The pointers refer into
    // printers and hold as long as that list is unchanged.
    std::vector<const Watched*> Slowest() const
    {
        std::vector<const Watched*> slowest;
        for (const auto& printer : printers) {
            if (printer.polls > 0) {
                slowest.push_back(&printer);
            }
        }
        std::sort(slowest.begin(), slowest.end(),
                  [](const Watched* a, const Watched* b) { return a->slowest > b->slowest; });
        slowest.resize(std::min(slowest.size(), SlowestShown));
        return slowest;
    }

    Context& context;
    const std::uint64_t count;
    quor::fleet::Fleet fleet;
    std::vector<Watched> printers;
    std::unordered_map<quor::fleet::TargetId, std::size_t> indexOf;
    std::map<std::string, std::uint64_t> failuresByReason;
    std::uint64_t polls = 0;
    std::size_t left = 0;
    std::atomic<bool> countReached{false};
};

// The total of failures is summed from the counts by reason, so the two agree in the output.
// Reasons come out in the order of their text, as the map keeps them, not by frequency.
void Watcher::WriteEnd(const std::string& reason) const
{
    std::uint64_t failures = 0;
    for (const auto& [text, number] : failuresByReason) {
        failures += number;
    }
    const auto slowest = Slowest();
    if (context.json) {
        Json byReason = Json::array();
        for (const auto& [text, number] : failuresByReason) {
            byReason.push_back({{"reason", text}, {"count", number}});
        }
        Json slow = Json::array();
        for (const Watched* printer : slowest) {
            slow.push_back({{"printer", printer->target.target.Name()},
                            {"route", printer->target.target.RouteName()},
                            {"longestMs", printer->slowest.count()}});
        }
        context.out << Json{{"time", TimeText(context.clock.Now(), true)},
                            {"end", reason},
                            {"printers", printers.size()},
                            {"polls", polls},
                            {"failures", failures},
                            {"failuresByReason", byReason},
                            {"slowest", slow}}
                           .dump()
                    << '\n'
                    << std::flush;
        return;
    }
    context.out << TimeText(context.clock.Now(), false) << "  watch ended (" << reason << ") after "
                << polls << " polls of " << printers.size()
                << (printers.size() == 1 ? " printer" : " printers") << ", " << failures
                << " without a record\n";
    for (const auto& [text, number] : failuresByReason) {
        context.out << "  " << number << " x " << ShownText(text) << '\n';
    }
    if (!slowest.empty()) {
        context.out << "  slowest from due time to result:";
        for (const Watched* printer : slowest) {
            context.out << (printer == slowest.front() ? " " : ", ")
                        << ShownText(printer->target.target.Describe()) << " "
                        << printer->slowest.count() << " ms";
        }
        context.out << '\n';
    }
    context.out << std::flush;
}

} // namespace

int Watch(Context& context, const std::vector<std::string>& queues, const WatchOptions& options)
{
    auto targets = WatchedTargets(queues, options);
    // The numbers are parsed before any thread or handler exists, so wrong usage has nothing to
    // undo. An empty count or duration means no bound, which is why a written 0 lies outside their
    // ranges.
    const auto interval = std::chrono::milliseconds(
        ParseNumber(options.intervalMs, "--interval", MinimumIntervalMs, 86400000));
    // 0: no bound.
    const std::uint64_t count =
        options.count.empty() ? 0 : ParseNumber(options.count, "--count", 1, 1000000000);
    const std::chrono::seconds duration(
        options.durationSec.empty() ? 0
                                    : ParseNumber(options.durationSec, "--duration", 1, 31536000));
    std::optional<ScopedInterruptHandler> handler;
    if (context.systemInterrupts) {
        handler.emplace(context.interruption);
        ScopedInterruptHandler::SetWords({}, {});
    }
    // The engine's pool logs from its own threads.
    const LogEcho log(context.log, context.log.EchoStream());
    // Declared after the interrupt handler and the log echo, so it is destroyed before them and
    // the engine does not outlive either.
    Watcher watcher(context, std::move(targets), options.network, interval, count);
    // The printers are polled on this thread; this one only decides when to stop.
    std::string reason;
    std::atomic<bool> ended{false};
    // Wakes about every 20 ms to look at three things: the run has ended, an interruption cut the
    // wait short, or the duration has passed. A duration of 60 therefore ends at 60 s or slightly
    // later. Whatever the cause, it leaves through Stop, which makes Run return on the other
    // thread.
    std::thread stopper([&] {
        const auto start = context.clock.Now();
        while (!ended.load()) {
            if (!context.clock.Wait(std::chrono::milliseconds(20), context.interruption)) {
                reason = context.interruption.Cause() != nullptr ? context.interruption.Cause()
                                                                 : "interrupted";
                break;
            }
            if (duration.count() != 0 && context.clock.Now() - start >= duration) {
                reason = "duration reached";
                break;
            }
        }
        watcher.Stop();
    });
    try {
        watcher.Run();
    } catch (...) {
        // The thread has to be joined before the exception leaves: destroying a joinable
        // std::thread terminates the program.
        ended = true;
        stopper.join();
        throw;
    }
    ended = true;
    // The join makes the reason readable here, as the other thread writes it without a lock. If
    // the count was reached, that is reported even when a signal or the duration came at nearly
    // the same moment.
    stopper.join();
    watcher.WriteEnd(watcher.CountReached() ? "count reached" : reason);
    return ExitSuccess;
}

} // namespace tp7xx::cli
