#include "tools/cli/watch.h"

#include "common/exception.h"
#include "lcl/status_info.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/error_text.h"
#include "tools/cli/input_files.h"
#include "tools/cli/record_format.h"

#include <ctime>
#include <optional>

namespace tp7xx::cli {
namespace {

using Json = nlohmann::ordered_json;
using Clock_ = std::chrono::system_clock;

struct Watched {
    Target target;
    std::optional<Rows> state; // none before the first poll
};

std::vector<Watched> WatchedPrinters(const std::vector<std::string>& queues,
                                     const WatchOptions& options)
{
    std::vector<Watched> printers;
    for (const auto& queue : queues) {
        if (queue.empty()) {
            throw UsageError("QUEUE is empty");
        }
        printers.push_back({Target{queue, {}, {}}, std::nullopt});
    }
    for (const auto& host : options.hosts) {
        ParseHost(host);
        printers.push_back({Target{{}, host, {}}, std::nullopt});
    }
    for (const auto& device : options.devices) {
        printers.push_back({Target{{}, {}, device}, std::nullopt});
    }
    if (printers.empty()) {
        throw UsageError("expected one or more printers: QUEUE..., --host HOST, --device PATH");
    }
    return printers;
}

// The state as rows; a printer without a record has the one row "state: no answer (...)".
Rows PollState(Context& context, const Target& target, bool network)
{
    context.log.ClearErrors();
    try {
        const auto record = ReadStatusRecord(context, target, network);
        if (record.empty()) {
            return {{"state", "no answer (the queue's route gives no record)"}};
        }
        return StateRows(quor::lcl::StatusInfo(record));
    } catch (const quor::common::Exception& error) {
        return {{"state", "no answer (" + DescribeError(error, context.log).reason + ")"}};
    } catch (const NoResult& error) {
        return {{"state", std::string("no answer (") + error.what() + ")"}};
    }
}

// The first row says it: the print state, or "no answer (...)".
std::string StateText(const Rows& rows) { return rows.front().second; }

std::string TimeText(Clock_::time_point time, bool utc)
{
    const std::time_t seconds = Clock_::to_time_t(time);
    std::tm parts{};
#ifdef _WIN32
    utc ? gmtime_s(&parts, &seconds) : localtime_s(&parts, &seconds);
#else
    utc ? gmtime_r(&seconds, &parts) : localtime_r(&seconds, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// name: before -> after, for every row that differs; everything on the first poll.
Json Changes(const std::optional<Rows>& before, const Rows& after)
{
    Json changes = Json::array();
    for (const auto& row : after) {
        std::optional<std::string> old;
        if (before) {
            for (const auto& previous : *before) {
                if (previous.first == row.first) {
                    old = previous.second;
                }
            }
        }
        if (!old || *old != row.second) {
            Json change{{"field", row.first}, {"to", row.second}};
            if (old) {
                change["from"] = *old;
            }
            changes.push_back(change);
        }
    }
    return changes;
}

void WriteChange(Context& context, Clock_::time_point time, const Watched& printer,
                 const Rows& state)
{
    const Json changes = Changes(printer.state, state);
    if (context.json) {
        context.out << Json{{"time", TimeText(time, true)},
                            {"printer", printer.target.Describe()},
                            {"state", StateText(state)},
                            {"changes", changes}}
                           .dump()
                    << '\n'
                    << std::flush;
        return;
    }
    std::string what;
    if (!printer.state) {
        what = "first poll";
    } else {
        for (const auto& change : changes) {
            what += (what.empty() ? "" : ", ") + change.at("field").get<std::string>() + " " +
                    change.value("from", std::string("?")) + " -> " +
                    change.at("to").get<std::string>();
        }
    }
    context.out << TimeText(time, false) << "  " << printer.target.Describe() << "  "
                << StateText(state) << "  (" << what << ")\n"
                << std::flush;
}

void WriteEnd(Context& context, std::uint64_t rounds, const char* reason)
{
    if (context.json) {
        context.out << Json{{"time", TimeText(context.clock.Now(), true)},
                            {"end", reason},
                            {"polls", rounds}}
                           .dump()
                    << '\n';
    } else {
        context.out << TimeText(context.clock.Now(), false) << "  watch ended (" << reason
                    << ") after " << rounds << " polls of each printer\n";
    }
    context.out << std::flush;
}

} // namespace

int Watch(Context& context, const std::vector<std::string>& queues, const WatchOptions& options)
{
    auto printers = WatchedPrinters(queues, options);
    const auto interval =
        std::chrono::milliseconds(ParseNumber(options.intervalMs, "--interval", 0, 86400000));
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
    const auto start = context.clock.Now();
    std::uint64_t rounds = 0;
    const char* reason = "Ctrl-C";
    while (!context.interruption.Requested()) {
        for (auto& printer : printers) {
            Rows state = PollState(context, printer.target, options.network);
            if (!printer.state || *printer.state != state) {
                WriteChange(context, context.clock.Now(), printer, state);
                printer.state = std::move(state);
            }
        }
        ++rounds;
        if (count != 0 && rounds >= count) {
            reason = "count reached";
            break;
        }
        if (duration.count() != 0 && context.clock.Now() - start >= duration) {
            reason = "duration reached";
            break;
        }
        const auto left = duration.count() != 0
                              ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                    start + duration - context.clock.Now())
                              : interval;
        if (!context.clock.Wait(std::min(interval, left), context.interruption)) {
            break;
        }
        if (duration.count() != 0 && context.clock.Now() - start >= duration) {
            reason = "duration reached";
            break;
        }
    }
    WriteEnd(context, rounds, reason);
    return ExitSuccess;
}

} // namespace tp7xx::cli
