// The exporter's parts without HTTP: the status record's fields as state sets and the check that
// keeps a garbled reply from passing as a record, whether a printer can print, the metrics text,
// the status page, what each path answers (the probe's allow-list first of all), the figures of
// the polling, the configuration and its reload, the background polls with a printer that never
// answers, a probe's reasons and its deadline against the simulator, and the configuration
// errors.
#include "exporter_support.h"

#include "common/unicode.h"
#include "lcl/status_info.h"
#include "route/failure.h"
#include "tools/exporter/core/failure_reason.h"
#include "tools/exporter/core/fleet_outcome.h"
#include "tools/exporter/core/fleet_poller.h"
#include "tools/exporter/core/printer_health.h"
#include "tools/exporter/core/process_figures.h"
#include "tools/exporter/core/prober.h"
#include "tools/exporter/core/reloader.h"
#include "tools/exporter/core/targets_config.h"
#include "tools/exporter/exporter_routes.h"
#include "tools/exporter/gzip_text.h"
#include "tools/exporter/listen_address.h"
#include "tools/exporter/metrics_text.h"
#include "tools/exporter/status_fields.h"
#include "tools/exporter/status_page.h"
#include "fakes/tools/simulated_printer.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/target_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

namespace {

using namespace tp7xx::exporter;
using tp7xx::cli::ParseTargetFile;
using tp7xx::test::Eventually;
using tp7xx::test::FastAddress;
using tp7xx::test::RecordOf;
using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;
using Bytes = std::vector<std::uint8_t>;

// The simulator's default printer state turned into raw record bytes. Tests change single bytes of
// it, so whatever they observe comes from the changed byte and not from the rest of the record.
Bytes DefaultRecord() { return RecordOf(tp7xx::sim::PrinterState::Default()); }

using std::chrono::milliseconds;
using Interval = milliseconds;

using quor::native::Cause;
using quor::native::ResultCode;

// Gives a hand-made poll result the two times a real one carries. The duration is not stored by
// itself: it is the distance from due to finished, so due is set back from the present by the
// wanted length before OutcomeOf builds the outcome.
PollOutcome Ended(quor::fleet::PollResult result, std::chrono::nanoseconds took)
{
    result.finished = quor::fleet::Clock::now();
    result.due = result.finished - took;
    return OutcomeOf(result);
}

// Leaves the result's failure untouched, and that is what makes the outcome count as up. The
// record is copied byte by byte into the result's own buffer, so it must not be longer than that
// buffer.
PollOutcome UpOutcome(Bytes record = DefaultRecord(), milliseconds took = milliseconds(3))
{
    quor::fleet::PollResult result;
    std::copy(record.begin(), record.end(), result.record.begin());
    return Ended(result, took);
}

// Down outcomes last 10 ms and up ones 3 ms by default. The metrics test counts on both lengths
// for its histogram buckets and its sum.
PollOutcome DownOutcome(ResultCode code, Cause cause, std::string text)
{
    quor::fleet::PollResult result;
    result.failure.code = code;
    result.failure.cause = cause;
    result.failure.message = std::move(text);
    return Ended(result, milliseconds(10));
}

PollOutcome Refused()
{
    return DownOutcome(ResultCode::Connection, Cause::Refused,
                       "cannot connect: Connection refused");
}

// Matches a whole line, not a part of one. The newline put in front lets the first line match too,
// and the one after it means that a last line without its newline is not found.
bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Counts the lines that have the given start and the given end, whatever lies between. A series
// can thus be counted by its value without naming its last label.
std::size_t CountLines(const std::string& text, const std::string& start, const std::string& end)
{
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test that does not scan the line.
        const bool starts = line.rfind(start, 0) == 0;
        // The size check must come first: for a line shorter than the end, the subtraction would
        // wrap around and compare would throw.
        const bool ends = line.size() >= end.size() &&
                          line.compare(line.size() - end.size(), end.size(), end) == 0;
        count += starts && ends ? 1 : 0;
    }
    return count;
}

// Writes one field and keeps the bits beside it. With a mask of 0x07 and a shift of 4, setting 3
// in a byte of 0x12 clears bits 4 to 6, which leaves 0x02, and then gives 0x32. The value must fit
// the mask, or it spills into the neighbouring bits.
void Set(Bytes& record, const EnumeratedField& field, unsigned value)
{
    record[field.byte] = static_cast<std::uint8_t>(
        (record[field.byte] & ~(field.mask << field.shift)) | (value << field.shift));
}

// Ties three things together: the exporter's table of states, the record check and the library's
// texts. A value added to one of them alone fails here, because each value the mask allows must be
// either both listed and accepted or neither.
TEST(StatusFieldsTest, EveryListedValueHasTheLibrarysTextAndTheCheckTakesNoOther)
{
    for (const EnumeratedField& field : EnumeratedFields()) {
        SCOPED_TRACE(field.metric);
        for (unsigned value = 0; value <= field.mask; ++value) {
            // Each value starts from a fresh default record, so only the field under test can be
            // the reason for a refusal.
            Bytes record = DefaultRecord();
            Set(record, field, value);
            const auto listed =
                std::find_if(field.states.begin(), field.states.end(),
                             [value](const FieldState& s) { return s.value == value; });
            const bool accepted = quor::native::StatusRecordProblem(record).empty();
            EXPECT_EQ(accepted, listed != field.states.end()) << value;
            if (listed != field.states.end()) {
                const quor::lcl::StatusInfo status(record);
                // The table holds a pointer to the member of StatusInfo with the field's wide
                // text. Reading it through the decoded record compares the listed state with what
                // the library itself says.
                EXPECT_EQ(quor::common::WideToUtf8(status.*field.text), listed->text) << value;
            }
        }
    }
}

// The cause decides before the result code does. NotFound shows it: with UnsupportedPort it is
// "route", with UnknownQueue or DeviceMissing it is "not_found". The two rows with Cause::None
// show the fallback, where the code alone gives the reason.
TEST(FailureReasonTest, EachCauseCountsUnderOneOfTheFewReasons)
{
    using quor::native::Cause;
    using quor::native::Failure;
    using quor::native::ResultCode;
    const struct {
        Failure failure;
        const char* label;
    } cases[] = {
        {{ResultCode::Connection, Cause::Refused, ""}, "refused"},
        {{ResultCode::Timeout, Cause::TimedOut, ""}, "timeout"},
        {{ResultCode::Busy, Cause::Busy, ""}, "busy"},
        {{ResultCode::NotFound, Cause::UnknownQueue, ""}, "not_found"},
        {{ResultCode::NotFound, Cause::DeviceMissing, ""}, "not_found"},
        {{ResultCode::AccessDenied, Cause::AccessDenied, ""}, "access_denied"},
        {{ResultCode::NotFound, Cause::UnsupportedPort, ""}, "route"},
        {{ResultCode::SpoolerUnavailable, Cause::SpoolerUnavailable, ""}, "spooler"},
        {{ResultCode::NotAStatusRecord, Cause::NotAStatusRecord, ""}, "invalid_record"},
        {{ResultCode::Io, Cause::ShortReply, ""}, "io"},
        {{ResultCode::Io, Cause::ConnectionClosed, ""}, "io"},
        {{ResultCode::System, Cause::System, ""}, "other"},
        {{ResultCode::NotFound, Cause::None, ""}, "not_found"},
        {{ResultCode::Timeout, Cause::None, ""}, "timeout"},
    };
    for (const auto& c : cases) {
        // Compares the characters; a plain comparison of the two C strings would only compare
        // their addresses.
        EXPECT_STREQ(ReasonLabel(ReasonOf(c.failure)), c.label) << c.label;
    }
}

std::vector<tp7xx::cli::FleetTarget> Targets(const std::string& file)
{
    return ParseTargetFile(file, "targets");
}

constexpr Interval Second{1000};

// The id of the index'th printer of the first configuration.
PrinterId IdAt(const FleetState& state, std::size_t index) { return state.Ids().at(index); }

// Covers the three conditions a printer can be in: up, down and not polled yet. The escapes in the
// first target read as the file text line="a \"b\" \\c", so the label's value is a "b" \c and has
// to be escaped again in the metrics.
TEST(MetricsTextTest, UpPrintersShowEveryFieldDownOnesTheirReasonAndAllTheirCounts)
{
    FleetState state(Targets("--host 127.0.0.1 site=north line=\"a \\\"b\\\" \\\\c\"\n"
                             "--host 127.0.0.2 site=south\n"
                             "Never-Polled\n"),
                     Second);
    // The third printer gets no result on purpose; the checks below need one without a first poll.
    state.Record(IdAt(state, 0), UpOutcome());
    state.Record(IdAt(state, 1), Refused());
    ProcessFigures process;
    process.cpuSeconds = 1.5;
    process.residentBytes = 4096;
    process.virtualBytes = 8192;
    process.openFds = 7;
    process.maxFds = 1024;
    // The fraction .25, like the 1.5 above, has an exact binary form, so the six decimals expected
    // below do not depend on rounding.
    process.startTimeSeconds = 1700000000.25;
    const std::string text = RenderMetrics(state.Snapshot(), process);

    // The label set in the order it is written: printer and route, which the exporter sets, then
    // the file's own labels in the file's order.
    const std::string up = R"({printer="127.0.0.1",route="host",site="north",line="a \"b\" \\c"})";
    const std::string down = R"({printer="127.0.0.2",route="host",site="south"})";
    EXPECT_TRUE(HasLine(text, "tp7xx_up" + up + " 1")) << text;
    EXPECT_TRUE(HasLine(text, "tp7xx_up" + down + " 0")) << text;
    // Without a poll nothing is known about the printer, so neither up nor down is claimed. Its
    // counters do exist from the start, at 0, as the next check shows.
    EXPECT_EQ(text.find("tp7xx_up{printer=\"Never-Polled\""), std::string::npos);
    EXPECT_TRUE(HasLine(text, "tp7xx_polls_total{printer=\"Never-Polled\",route=\"queue\"} 0"));

    // Drops the closing brace so that a further label such as state or text can follow the
    // printer's own.
    const std::string upLabels = up.substr(0, up.size() - 1);
    EXPECT_TRUE(HasLine(text, "tp7xx_print_state" + upLabels + ",state=\"idle\"} 1"));
    EXPECT_TRUE(
        HasLine(text, "tp7xx_media_state" + upLabels + ",state=\"media presence - ok\"} 1"));
    EXPECT_TRUE(HasLine(text, "tp7xx_status_text_info" + upLabels + ",text=\"TP720-0421\"} 1"));
    EXPECT_TRUE(HasLine(text, "tp7xx_status_value1to4" + up + " 1842"));
    EXPECT_TRUE(HasLine(text, "tp7xx_status_value31" + up + " 42"));
    for (const EnumeratedField& field : EnumeratedFields()) {
        const std::string series = std::string(field.metric) + upLabels;
        // Each field is a state set: one series for each listed state, with exactly one at 1 and
        // the others at 0. A field with five states must give one line ending in 1 and four ending
        // in 0.
        EXPECT_EQ(CountLines(text, series, " 1"), 1u) << field.metric;
        EXPECT_EQ(CountLines(text, series, " 0"), field.states.size() - 1) << field.metric;
        EXPECT_TRUE(HasLine(text, std::string("# TYPE ") + field.metric + " gauge"));
        // A down printer has no record, so it may not show a field at all, not even with its
        // states at 0.
        EXPECT_EQ(text.find(std::string(field.metric) + down.substr(0, down.size() - 1)),
                  std::string::npos);
    }

    const std::string downLabels = down.substr(0, down.size() - 1);
    EXPECT_TRUE(HasLine(text, "tp7xx_poll_failures_total" + downLabels + ",reason=\"refused\"} 1"));
    // Reasons that have not occurred are still written, at 0, so a counter does not first appear
    // with its first failure.
    EXPECT_TRUE(HasLine(text, "tp7xx_poll_failures_total" + downLabels + ",reason=\"timeout\"} 0"));
    EXPECT_TRUE(HasLine(text, "tp7xx_last_poll_duration_seconds" + down + " 0.010000"));
    EXPECT_TRUE(HasLine(text, "# TYPE tp7xx_poll_failures_total counter"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_printers 3"));
    EXPECT_TRUE(HasLine(text, "# TYPE tp7xx_exporter_poll_duration_seconds histogram"));
    // Buckets are cumulative and their bounds inclusive. The 3 ms poll falls under 0.005, which
    // gives 1; the 10 ms one lies exactly on 0.01 and brings the count to 2, which each larger
    // bound then repeats.
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"0.005\"} 1"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"0.01\"} 2"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"30\"} 2"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"+Inf\"} 2"));
    // 3 ms and 10 ms together; the printer not polled yet adds nothing to the sum or to the count.
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_sum 0.013000"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_count 2"));
    // The one in flight is the printer not polled yet. The other two were due 3 and 10 ms before
    // their results, so with an interval of a second their next times are still ahead when the
    // snapshot is taken.
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_polls_in_flight 1")) << text;
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_polls_skipped_total 0"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_config_last_reload_successful 1"));
    // The process's own families, named as Prometheus' client libraries name them.
    for (const char* line :
         {"# TYPE process_cpu_seconds_total counter\nprocess_cpu_seconds_total 1.500000\n",
          "# TYPE process_resident_memory_bytes gauge\nprocess_resident_memory_bytes 4096\n",
          "# TYPE process_virtual_memory_bytes gauge\nprocess_virtual_memory_bytes 8192\n",
          "# TYPE process_open_fds gauge\nprocess_open_fds 7\n",
          "# TYPE process_max_fds gauge\nprocess_max_fds 1024\n",
          "# TYPE process_start_time_seconds gauge\nprocess_start_time_seconds "
          "1700000000.250000\n"}) {
        // The type line and its sample are looked for as one text, so they must also stand
        // directly one after the other.
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Every family once: a second one of a name is refused by Prometheus' parser.
    std::set<std::string> families;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# TYPE ", 0) == 0) {
            // The name starts after the 7 characters of "# TYPE " and runs to the next space. The
            // insertion reports false for a name already in the set, which is how a repeated
            // family shows.
            EXPECT_TRUE(families.insert(line.substr(7, line.find(' ', 7) - 7)).second) << line;
        }
    }

    // A failed reload turns the gauge to 0, but the time of the last success must still be written
    // after it.
    state.NoteReload(false, "targets:3: '--bogus' is no printer", std::chrono::system_clock::now());
    const std::string failed = RenderMetrics(state.Snapshot(), process);
    EXPECT_TRUE(HasLine(failed, "tp7xx_exporter_config_last_reload_successful 0")) << failed;
    EXPECT_NE(failed.find("\ntp7xx_exporter_config_last_reload_success_timestamp_seconds "),
              std::string::npos);
}

// Reads the real figures of the running test, so it can only check ranges, not exact values.
TEST(ProcessFiguresTest, TheSystemGivesThisProcessFigures)
{
    const ProcessFigures figures = ReadProcessFigures();
    // A running test program takes well over a mebibyte. The figure is in bytes; one given in
    // pages would normally stay far below this bound.
    EXPECT_GT(figures.residentBytes, 1024u * 1024u);
    EXPECT_GT(figures.maxFds, 0u);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Started within the last hour, not in the future.
    EXPECT_LT(figures.startTimeSeconds, now + 5);
    EXPECT_GT(figures.startTimeSeconds, now - 3600);
    EXPECT_GE(figures.cpuSeconds, 0.0);
}

// A poll's end says when the printer's next one is due: the first regular time after it, as the
// engine keeps them. The ones it overlapped are skipped, and a printer past its due time without
// a result has a poll under way.
TEST(PollFiguresTest, APollLongerThanTheIntervalSkipsTheTimesItOverlapsAndADuePrinterIsInFlight)
{
    const Interval interval{100};
    const struct {
        milliseconds took;
        std::uint64_t skipped;
        milliseconds nextDue; // from the poll's due time
        std::size_t bucket;   // of PollDurationBounds; its size: above every bound
    } cases[] = {
        {milliseconds(0), 0, milliseconds(100), 0},
        {milliseconds(99), 0, milliseconds(100), 4},
        {milliseconds(100), 1, milliseconds(200), 4},
        {milliseconds(350), 3, milliseconds(400), 6},
        {milliseconds(10000), 100, milliseconds(10100), 10},
        {milliseconds(10001), 100, milliseconds(10100), 11},
        {milliseconds(40000), 400, milliseconds(40100), PollDurationBounds.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.took.count());
        FleetState state(Targets("--host 127.0.0.1\n"), interval);
        // One fixed moment stands for the due time, and the snapshots are asked for at moments
        // counted from it. The long polls thus need no waiting and the test does not depend on the
        // real clock's progress.
        const SteadyClock::time_point due = SteadyClock::now();
        EXPECT_EQ(state.Snapshot(due).polls.inFlight, 1u); // not polled yet
        PollOutcome outcome = UpOutcome();
        // Replaces the times the helper took from the clock, so that the duration is exactly the
        // row's.
        outcome.result.due = due;
        outcome.result.finished = due + c.took;
        state.Record(IdAt(state, 0), outcome);
        // The last millisecond before the next due time, when no poll may count as under way; the
        // check at the end of the loop moves on by that one millisecond and must see it in flight.
        const FleetSnapshot before = state.Snapshot(due + c.nextDue - milliseconds(1));
        EXPECT_EQ(before.polls.skipped, c.skipped);
        EXPECT_EQ(before.polls.inFlight, 0u);
        // The rows of 10000 and 10001 ms differ by one bucket, because a duration equal to a bound
        // still belongs to it. A poll above the last bound has the index
        // PollDurationBounds.size(), so the counts need one element more than there are bounds.
        EXPECT_EQ(before.polls.byDuration[c.bucket], 1u);
        EXPECT_EQ(before.polls.ended, 1u);
        EXPECT_EQ(state.Snapshot(due + c.nextDue).polls.inFlight, 1u);
    }
}

// A probe's text is about one printer only, so its series carry just the labels that belong to the
// figure itself.
TEST(MetricsTextTest, AProbeCarriesNoPrinterLabelAndNamesItsReason)
{
    const std::string up = RenderProbe(UpOutcome());
    EXPECT_TRUE(HasLine(up, "tp7xx_up 1")) << up;
    EXPECT_TRUE(HasLine(up, "tp7xx_print_state{state=\"idle\"} 1")) << up;
    // The reasons are written for a successful probe as well, at 0, so the family is there
    // whatever the result.
    EXPECT_TRUE(HasLine(up, "tp7xx_probe_failure_reason{reason=\"refused\"} 0")) << up;
    EXPECT_EQ(up.find("printer="), std::string::npos);

    const std::string down =
        RenderProbe(DownOutcome(ResultCode::Timeout, Cause::TimedOut, "no answer"));
    EXPECT_TRUE(HasLine(down, "tp7xx_up 0")) << down;
    EXPECT_TRUE(HasLine(down, "tp7xx_probe_failure_reason{reason=\"timeout\"} 1")) << down;
    // As in the metrics, a failed poll has no record to take field values from.
    EXPECT_EQ(down.find("tp7xx_print_state{"), std::string::npos);
}

// Replaces the whole byte, unlike Set, which keeps the bits around a field. The value given must
// therefore be right for each field that shares the byte.
Bytes RecordWith(std::size_t byte, unsigned value)
{
    Bytes record = DefaultRecord();
    record[byte] = static_cast<std::uint8_t>(value);
    return record;
}

// A printer that answers but cannot print is not ready; one that prints but not for long has a
// warning.
TEST(PrinterHealthTest, ARecordThatSaysThePrinterCannotPrintNeedsAttention)
{
    const Bytes record = DefaultRecord();
    // Changes one field in its own copy of the record. Neither mask nor value is shifted, so it
    // serves only fields that start at bit 0, and the value must lie within the mask.
    const auto withBits = [&record](std::size_t byte, unsigned mask, unsigned value) {
        Bytes changed = record;
        changed[byte] = static_cast<std::uint8_t>((changed[byte] & ~mask) | value);
        return changed;
    };
    const struct {
        Bytes record;
        Health health;
        const char* why;
    } cases[] = {
        {record, Health::Ready, ""},
        {withBits(0, 0x07, 1), Health::Ready, ""},                        // printing
        {withBits(0, 0x07, 2), Health::Attention, "print state error"},   // error
        {withBits(0, 0x07, 4), Health::Warning, "print state busy"},      // busy
        {withBits(10, 0x0F, 2), Health::Attention, "no media presence"},  // no media
        {withBits(10, 0x0F, 9), Health::Attention, "jam"},                // media jam
        {withBits(10, 0x0F, 7), Health::Warning, "media presence - low"}, // low media
        {withBits(7, 0x07, 4), Health::Attention, "cutter jam"},
        {withBits(8, 0x07, 1), Health::Attention, "overheated"},
        {withBits(30, 0x07, 4), Health::Attention, "battery empty"},
        {withBits(30, 0x07, 2), Health::Warning, "battery low"},
        {withBits(30, 0x07, 3), Health::Warning, "battery critical low"},
    };
    // Each row puts a single field out of order, so the verdict can be traced to that field. The
    // battery shows all the steps: low and critical low still print and only warn, empty needs
    // attention.
    for (const auto& c : cases) {
        PrinterRecord printer;
        printer.last = UpOutcome(c.record);
        const HealthVerdict verdict = HealthOf(printer);
        // One side is made a string so that the names are compared by their characters and appear
        // readable in a failure.
        EXPECT_EQ(HealthName(verdict.health), std::string(HealthName(c.health))) << c.why;
        EXPECT_NE(verdict.why.find(c.why), std::string::npos) << verdict.why;
    }
    // No result yet and a failed result are two different verdicts: a printer without a last poll
    // is pending, and only a poll that failed makes it down.
    PrinterRecord pending;
    EXPECT_EQ(HealthOf(pending).health, Health::Pending);
    pending.last = Refused();
    EXPECT_EQ(HealthOf(pending).health, Health::Down);
}

// The markup comes in by three ways: the printer's name, a label's value and the failure's
// message. Each of them must be escaped on its own way to the page.
TEST(StatusPageTest, EveryTextIsEscapedAndADownPrinterShowsItsReason)
{
    FleetState state(Targets("\"<script>alert(1)</script>\" note=\"<b>&'\"\n"
                             "--host 127.0.0.2\n"
                             "--host 127.0.0.3\n"),
                     Second);
    state.Record(IdAt(state, 0),
                 DownOutcome(ResultCode::NotFound, Cause::UnknownQueue, "no such queue <here>"));
    state.Record(IdAt(state, 1), UpOutcome());
    PageRequest request;
    request.nonce = "0123abcd";
    const std::string page = RenderStatusPage(state.Snapshot(), Interval(2000),
                                              std::chrono::system_clock::now(), request);
    // The page has a script of its own, but with a nonce attribute. The bare tag can therefore
    // only come from the printer's name.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("note=&lt;b&gt;&amp;&#39;"), std::string::npos);
    EXPECT_NE(page.find("no such queue &lt;here&gt; (not_found)"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"state\">ready: idle</td>"), std::string::npos);
    EXPECT_NE(page.find("not polled yet"), std::string::npos);
    // The fleet of three shows each count: the second printer answered, the first failed and the
    // third has no result.
    EXPECT_NE(page.find("1 ready, 0 need attention, 1 down, 1 not polled yet"), std::string::npos)
        << page;
    // Nothing from elsewhere: no address of another server, no script but its own.
    EXPECT_EQ(page.find("//"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_NE(page.find("<script nonce=\"0123abcd\">"), std::string::npos);

    EXPECT_EQ(UtcText(std::chrono::system_clock::time_point{}), "1970-01-01 00:00:00 UTC");
    // 951868800 seconds is the midnight after 29 February 2000, and the 61 seconds more are one
    // minute and one second. A calendar calculation that misses that leap day would name another
    // date.
    EXPECT_EQ(UtcText(std::chrono::system_clock::time_point{} + std::chrono::seconds(951868861)),
              "2000-03-01 00:01:01 UTC");
}

// The rows of the page in their order.
std::vector<std::string> RowPrinters(const std::string& page)
{
    // Walks from one table row with a class to the next and takes the first plain cell, the
    // printer's name. The 4 is the length of "<td>". Cells with attributes, such as the state's,
    // do not match, so the name's cell must stay without any.
    std::vector<std::string> rows;
    for (std::size_t at = page.find("<tr class="); at != std::string::npos;
         at = page.find("<tr class=", at + 1)) {
        const std::size_t cell = page.find("<td>", at) + 4;
        rows.push_back(page.substr(cell, page.find("</td>", cell) - cell));
    }
    return rows;
}

// Two orders work together: the groups by site, with the printers that have none last, and within
// a group the down ones first, then those needing attention, then the ready ones. North lists its
// third, second and first printer for that reason.
TEST(StatusPageTest, TheWorstComeFirstGroupedBySiteWithEachGroupsCountsAndTheFilterNarrowsThem)
{
    FleetState state(Targets("--host 127.0.0.1 site=north\n"
                             "--host 127.0.0.2 site=north\n"
                             "--host 127.0.0.3 site=north\n"
                             "--host 127.0.0.4 site=south\n"
                             "--host 127.0.0.5\n"),
                     Second);
    state.Record(IdAt(state, 0), UpOutcome());
    state.Record(IdAt(state, 1), UpOutcome(RecordWith(0, 2))); // print state error
    state.Record(IdAt(state, 2), Refused());
    // The low three bits of 0x12 are 2, the value that the health test above expects as "battery
    // low".
    state.Record(IdAt(state, 3), UpOutcome(RecordWith(30, 0x12))); // low battery
    state.Record(IdAt(state, 4), UpOutcome());
    // Taken once and used for all three pages, so they differ only by their requests.
    const auto now = std::chrono::system_clock::now();
    // A printer with a warning still counts as ready. The 3 ready ones are the first, the fourth
    // with its low battery and the fifth, and the sentence after the counts tells how many of them
    // have a warning.
    const std::string page = RenderStatusPage(state.Snapshot(), Second, now);
    EXPECT_NE(page.find("3 ready, 1 need attention, 1 down. 1 of the ready one has a warning"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<h2>site north: 1 ready, 1 need attention, 1 down</h2>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<h2>site south: 1 ready, 0 need attention, 0 down</h2>"),
              std::string::npos);
    EXPECT_NE(page.find("<h2>no site: 1 ready"), std::string::npos);
    EXPECT_EQ(RowPrinters(page), (std::vector<std::string>{"127.0.0.3", "127.0.0.2", "127.0.0.1",
                                                           "127.0.0.4", "127.0.0.5"}));
    EXPECT_NE(page.find("<tr class=\"attention\""), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"warning\""), std::string::npos);

    PageRequest filtered;
    // Matches the site label of one printer although the case differs and the word is not in the
    // printer's name. The filter therefore looks at labels too and ignores case.
    filtered.filter = "SOUTH";
    const std::string south = RenderStatusPage(state.Snapshot(), Second, now, filtered);
    EXPECT_EQ(RowPrinters(south), std::vector<std::string>{"127.0.0.4"});
    EXPECT_NE(south.find("1 of 5 printers match"), std::string::npos);
    // The search field gets the text back as it was typed, not in the form used for matching.
    EXPECT_NE(south.find("value=\"SOUTH\""), std::string::npos);
    // The whole fleet's summary stays.
    EXPECT_NE(south.find("3 ready, 1 need attention, 1 down"), std::string::npos);

    PageRequest ungrouped;
    // Says that the request chose the grouping, while the group itself stays unset: no groups at
    // all. Without this flag an unset group means the default, grouping by site, as the first page
    // shows.
    ungrouped.groupGiven = true;
    const std::string flat = RenderStatusPage(state.Snapshot(), Second, now, ungrouped);
    EXPECT_EQ(flat.find("<h2>"), std::string::npos);
    // The worst come first across the whole fleet once no groups divide it.
    EXPECT_EQ(RowPrinters(flat).front(), "127.0.0.3");
}

// Printers are recognised by their target, not by their position or labels. The first one moves
// from index 0 to 1 and changes its site, yet keeps its id and its two polls.
TEST(FleetStateTest, AReconfigurationKeepsThePrintersThatStayWithTheirCounters)
{
    FleetState state(Targets("--host 127.0.0.1 site=north\n--host 127.0.0.2\n\"Desk Q\"\n"),
                     Second);
    const std::vector<PrinterId> ids = state.Ids();
    state.Record(ids[0], UpOutcome());
    state.Record(ids[0], UpOutcome());
    state.Record(ids[1], Refused());
    // Readiness needs a first result from each printer. A refused poll is a result as well, so
    // only the third printer is still missing here.
    EXPECT_FALSE(state.Ready());
    state.Record(ids[2], UpOutcome());
    EXPECT_TRUE(state.Ready());

    // The new list adds one printer in front, leaves one out and keeps two. The change reports
    // just the differences, which is what a poller needs to start and end polls.
    const ConfigurationChange change =
        state.Configure(Targets("--host 127.0.0.4\n--host 127.0.0.1 site=south\n\"Desk Q\"\n"));
    EXPECT_EQ(change.removed, std::vector<PrinterId>{ids[1]});
    ASSERT_EQ(change.added.size(), 1u);
    EXPECT_EQ(change.added[0].second.text, "--host 127.0.0.4");
    const FleetSnapshot after = state.Snapshot();
    ASSERT_EQ(after.printers.size(), 3u);
    // The snapshot follows the order of the new file, with the added printer first and its counter
    // at zero.
    EXPECT_EQ(after.printers[0].polls, 0u);
    EXPECT_EQ(after.printers[1].id, ids[0]);
    EXPECT_EQ(after.printers[1].polls, 2u);
    EXPECT_EQ(after.printers[1].target.labels.front().second, "south");
    EXPECT_EQ(after.printers[2].polls, 1u);
    // The printer just added has no result, but readiness is not taken back.
    EXPECT_TRUE(after.ready);          // once ready, ready
    state.Record(ids[1], UpOutcome()); // gone: dropped
    // The fleet's total is not reduced when a printer leaves: two polls of the first, one each of
    // the second and third make 4. The late result for the removed printer is not added.
    EXPECT_EQ(state.Snapshot().polls.ended, 4u);

    // A probe names a printer as written, or by its bare name when that names one printer.
    EXPECT_EQ(state.Find("--host 127.0.0.1"), ids[0]);
    EXPECT_EQ(state.Find("--host=127.0.0.1"), ids[0]);
    EXPECT_EQ(state.Find("127.0.0.1"), ids[0]);
    EXPECT_EQ(state.Find("Desk Q"), ids[2]);
    EXPECT_EQ(state.Find("\"Desk Q\""), ids[2]);
    // A printer taken out of the configuration can no longer be found, so it cannot be probed
    // either.
    EXPECT_FALSE(state.Find("127.0.0.2"));
    // A port makes it another target: the text must name what the file names, not merely the same
    // address.
    EXPECT_FALSE(state.Find("--host 127.0.0.1:9100"));

    // Three targets share one bare name. The name alone is exactly how the queue is written, so it
    // means the queue, and the others can only be reached with their option.
    FleetState twice(Targets("127.0.0.1\n--host 127.0.0.1\n--device 127.0.0.1\n"), Second);
    EXPECT_EQ(twice.Find("127.0.0.1"), IdAt(twice, 0)); // the queue, as written
    EXPECT_EQ(twice.Find("--device 127.0.0.1"), IdAt(twice, 2));
}

// What the routes answer, waited for; work they hand to a worker runs on the calling thread.
HttpResponse Answer(ExporterRoutes& routes, const HttpRequest& request)
{
    // The promise is shared because the callback is a std::function, which must be copyable, and a
    // promise is not. It can be set only once, so a second answer to the same request throws.
    auto answer = std::make_shared<std::promise<HttpResponse>>();
    std::future<HttpResponse> response = answer->get_future();
    {
        // The second function stands in for the server's workers: it runs the job before
        // returning, and its true says that the job was accepted.
        const HttpResponder responder(
            [answer](HttpResponse given) { answer->set_value(std::move(given)); },
            [](const std::function<void()>& job) {
                job();
                return true;
            });
        routes.Handle(request, responder);
    }
    return response.get();
}

using ProbeDone = std::function<void(std::optional<PollOutcome>)>;

// The body as the server sends it: the text, the shared text, or the source's pieces.
std::string BodyOf(const HttpResponse& response)
{
    // The three forms are tried in a fixed order, since an answer with a shared body or a source
    // does not carry its text in the body member.
    if (response.sharedBody) {
        return *response.sharedBody;
    }
    if (!response.source) {
        return response.body;
    }
    std::string body;
    // An empty piece marks the end. Each piece is only a view, so it is copied before the next one
    // is asked for. The source is read to its end, so a response's body can be taken this way only
    // once.
    for (std::string_view piece; !(piece = response.source->Next(4096)).empty();) {
        body.append(piece);
    }
    // The size a source announces must be what it delivers.
    EXPECT_EQ(body.size(), response.source->Size());
    return body;
}

// Takes the first header whose name matches exactly, case included. An absent header gives an
// empty text.
std::string HeaderOf(const HttpResponse& response, const std::string& name)
{
    for (const auto& header : response.headers) {
        if (header.first == name) {
            return header.second;
        }
    }
    return {};
}

// Ends each probe without a result, which the routes take for an exporter that is stopping.
void NoProbe(PrinterId, SteadyClock::time_point, const ProbeDone& done) { done(std::nullopt); }

// Holds the fleet state and records what the routes ask of their callbacks. Tests set the flags
// for the callbacks' answers before a request and read the recorded ids, deadlines and reload
// count after it.
class ExporterRoutesTest : public testing::Test {
protected:
    ExporterRoutesTest()
        : state(Targets("--host 127.0.0.1 site=north\n--device /dev/usb/lp7\n"), Second)
    {
    }

    // Builds new routes for each request over the same fleet state. Nothing the routes keep for
    // themselves passes from one call to the next, so a test of such sharing has to make its own
    // ExporterRoutes.
    HttpResponse Get(const std::string& path,
                     std::vector<std::pair<std::string, std::string>> query = {},
                     std::vector<std::pair<std::string, std::string>> headers = {},
                     std::size_t maxProbes = 2)
    {
        RouteOptions options;
        options.interval = Second;
        options.maxProbes = maxProbes;
        ExporterRoutes routes(
            state,
            [this](PrinterId id, SteadyClock::time_point deadline, const ProbeDone& done) {
                // The id shows which printer the text was resolved to. The deadline is kept as
                // time remaining, since the moment itself means nothing to a test.
                probed.push_back(id);
                deadlines.push_back(deadline - SteadyClock::now());
                done(stopping ? std::nullopt : std::optional<PollOutcome>(UpOutcome()));
            },
            [this](std::string& why) {
                ++reloads;
                why = "targets:1: bad";
                return reloadSucceeds;
            },
            options);
        return Answer(routes, {"GET", path, std::move(query), std::move(headers)});
    }

    FleetState state;
    std::vector<PrinterId> probed;
    std::vector<SteadyClock::duration> deadlines;
    bool stopping = false;
    bool reloadSucceeds = true;
    int reloads = 0;
};

// A target must first be found among the configured printers. An unknown option, a target with its
// labels, another port and a device path all get the same 403, so the answer does not tell whether
// a path exists.
TEST_F(ExporterRoutesTest, TheAllowListComesFirstAndEveryOtherTargetIsRefusedAlike)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> query;
        int status;
        const char* says;
    } cases[] = {
        {{}, 400, "a probe needs ?target=PRINTER"},
        {{{"target", "--host 127.0.0.1"}, {"target", "--host 127.0.0.1"}}, 400, "one target"},
        {{{"target", ""}}, 403, "may not be probed"},
        {{{"target", "--bogus 1"}}, 403, "may not be probed"},
        {{{"target", "--host 127.0.0.1 site=north"}}, 403, "may not be probed"},
        {{{"target", "--host 127.0.0.9"}}, 403, "may not be probed"},
        {{{"target", "--host 127.0.0.1:80"}}, 403, "may not be probed"},
        {{{"target", "\"Some Queue\""}}, 403, "may not be probed"},
        // Paths that exist and paths that do not are answered alike: nothing is looked at.
        {{{"target", "--device /etc/shadow"}}, 403, "may not be probed"},
        {{{"target", "--device /root"}}, 403, "may not be probed"},
        {{{"target", "--device /no/such/path"}}, 403, "may not be probed"},
        {{{"target", "--device /dev/zero"}}, 403, "may not be probed"},
        {{{"target", "/etc/shadow"}}, 403, "may not be probed"},
        {{{"target", std::string("a\0b\x1b[2J", 7)}}, 403, "'a\\x00b\\x1B[2J' is not one"},
    };
    for (const auto& c : cases) {
        const HttpResponse response = Get("/probe", c.query);
        EXPECT_EQ(response.status, c.status) << response.body;
        // The last row holds a zero byte and an escape character. They come back as \x00 and \x1B,
        // so a refused text cannot send control characters to a terminal or a log.
        EXPECT_NE(response.body.find(c.says), std::string::npos) << response.body;
    }
    // No refusal reached the probe callback, so none of these texts led to a connection or an
    // opened device.
    EXPECT_TRUE(probed.empty());

    // As written in the file, with --host=, or the bare address or path.
    for (const char* text : {"--host 127.0.0.1", "--host=127.0.0.1", "127.0.0.1"}) {
        // Parameters other than the target are ignored.
        const HttpResponse allowed = Get("/probe", {{"module", "x"}, {"target", text}});
        EXPECT_EQ(allowed.status, 200) << allowed.body;
        EXPECT_EQ(allowed.contentType, MetricsContentType);
        EXPECT_TRUE(HasLine(allowed.body, "tp7xx_up 1"));
    }
    EXPECT_EQ(Get("/probe", {{"target", "/dev/usb/lp7"}}).status, 200);
    // The three spellings of the host all lead to the first printer's id, and the bare device path
    // leads to the second's.
    EXPECT_EQ(probed, (std::vector<PrinterId>{1, 1, 1, 2}));

    // With no probe allowed at a time the request is turned away at once with 503, even though its
    // target is on the list.
    EXPECT_EQ(Get("/probe", {{"target", "127.0.0.1"}}, {}, 0).status, 503);
    stopping = true;
    const HttpResponse stopped = Get("/probe", {{"target", "127.0.0.1"}});
    EXPECT_EQ(stopped.status, 503);
    EXPECT_NE(stopped.body.find("the exporter is stopping"), std::string::npos) << stopped.body;
}

TEST_F(ExporterRoutesTest, AProbeAnswersWithinTheScrapesTimeOutLessTheOffset)
{
    using std::chrono::duration_cast;
    const struct {
        const char* header;
        milliseconds expected; // the probe's deadline from now
    } cases[] = {
        {"2", milliseconds(1500)},
        {"10.25", milliseconds(9750)},
        {"0.3", milliseconds(300)}, // shorter than the offset: taken whole
    };
    for (const auto& c : cases) {
        deadlines.clear();
        const HttpResponse response = Get("/probe", {{"target", "127.0.0.1"}},
                                          {{"x-prometheus-scrape-timeout-seconds", c.header}});
        ASSERT_EQ(response.status, 200) << response.body;
        ASSERT_EQ(deadlines.size(), 1u);
        const auto deadline = duration_cast<milliseconds>(deadlines[0]);
        // Some time passes between setting the deadline and measuring it, so the remainder may be
        // shorter than expected but never longer. The 200 ms are room for a slow machine.
        EXPECT_LE(deadline, c.expected) << c.header;
        EXPECT_GE(deadline, c.expected - milliseconds(200)) << c.header;
    }
    deadlines.clear();
    Get("/probe", {{"target", "127.0.0.1"}});
    EXPECT_GE(deadlines.at(0), std::chrono::seconds(29)); // without the header
    // A header that is not a plain positive number of seconds in range is a client's error and
    // does not fall back to the default. Its name is in mixed case here and in lower case above,
    // so the lookup must ignore case.
    for (const char* bad : {"", "soon", "-1", "0", "1e9", "nan", "2s"}) {
        const HttpResponse response = Get("/probe", {{"target", "127.0.0.1"}},
                                          {{"X-Prometheus-Scrape-Timeout-Seconds", bad}});
        EXPECT_EQ(response.status, 400) << bad;
    }
}

TEST_F(ExporterRoutesTest, EachPathAnswersItsOwnAndEverythingElseIsAClientError)
{
    const HttpResponse metrics = Get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.contentType, MetricsContentType);
    // The routes that made this response ended with Get, so whatever the body is read from must
    // belong to the response and not to them.
    EXPECT_NE(BodyOf(metrics).find("\n# TYPE tp7xx_up gauge\n"), std::string::npos);

    const HttpResponse page = Get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    std::string policy;
    for (const auto& header : page.headers) {
        if (header.first == "Content-Security-Policy") {
            policy = header.second;
        }
    }
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    // The page's own script, by the nonce it carries, and nothing else.
    const std::size_t nonce = policy.find("script-src 'nonce-");
    ASSERT_NE(nonce, std::string::npos) << policy;
    // The 18 is the length of "script-src 'nonce-"; the value runs from there to the closing
    // quote. The header and the page must carry the same one, or the browser would refuse to run
    // the script.
    const std::string value = policy.substr(nonce + 18, policy.find('\'', nonce + 18) - nonce - 18);
    EXPECT_NE(page.body.find("<script nonce=\"" + value + "\">"), std::string::npos);

    EXPECT_EQ(Get("/-/healthy").status, 200);
    // Neither printer has a result yet. After the two records below, one of them a failure, the
    // same path answers 200.
    EXPECT_EQ(Get("/-/ready").status, 503);
    state.Record(IdAt(state, 0), UpOutcome());
    state.Record(IdAt(state, 1), Refused());
    EXPECT_EQ(Get("/-/ready").status, 200);

    EXPECT_EQ(Get("/favicon.ico").status, 404);
    // A trailing slash makes another path; it is not quietly dropped.
    EXPECT_EQ(Get("/metrics/").status, 404);
    // Reloading changes the configuration, so it takes a POST. The counter checked next shows that
    // the refused GET did not reach the callback.
    EXPECT_EQ(Get("/-/reload").status, 405);
    EXPECT_EQ(reloads, 0);
    RouteOptions options;
    // Get only sends GET requests, so the other methods need routes of their own.
    ExporterRoutes routes(
        state, NoProbe,
        [this](std::string& why) {
            why = "targets:1: bad";
            return reloadSucceeds;
        },
        options);
    EXPECT_EQ(Answer(routes, {"POST", "/metrics", {}, {}}).status, 405);
    EXPECT_EQ(Answer(routes, {"HEAD", "/metrics", {}, {}}).status, 200);
    EXPECT_EQ(Answer(routes, {"POST", "/-/reload", {}, {}}).status, 200);
    reloadSucceeds = false;
    // The reason the callback wrote is passed on in the body, after the statement that the old
    // configuration still applies.
    const HttpResponse failed = Answer(routes, {"POST", "/-/reload", {}, {}});
    EXPECT_EQ(failed.status, 500);
    EXPECT_NE(failed.body.find("the configuration stays as it was: targets:1: bad"),
              std::string::npos);
    EXPECT_TRUE(probed.empty());
}

// Needs one ExporterRoutes for all its requests, because the exposition being shared is kept
// there.
TEST_F(ExporterRoutesTest, ScrapesShareOneExpositionUntilTheStateChanges)
{
    RouteOptions options;
    options.interval = milliseconds(100);
    ExporterRoutes routes(state, NoProbe, {}, options);
    const HttpRequest scrape{"GET", "/metrics", {}, {{"accept-encoding", "gzip"}}};
    const auto first = Answer(routes, scrape).sharedBody;
    const auto second = Answer(routes, scrape).sharedBody;
    ASSERT_TRUE(first);
    // The same address, not merely the same text: the second scrape was given the body already
    // made for the first.
    EXPECT_EQ(first.get(), second.get());
    state.Record(IdAt(state, 0), UpOutcome());
    // A new result has been recorded and more than one interval of 100 ms has passed, so the kept
    // body may no longer be used.
    std::this_thread::sleep_for(milliseconds(110));
    const HttpResponse response = Answer(routes, scrape);
    const auto third = response.sharedBody;
    ASSERT_TRUE(third);
    // The first body is still held here, so its address cannot have been given to the new one, and
    // comparing the pointers is meaningful.
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(HeaderOf(response, "Content-Encoding"), "gzip");
    GzipText gzip;
    gzip.bytes = *third;
    const std::string text = Inflated(gzip);
    EXPECT_NE(text.find("\ntp7xx_up{printer=\"127.0.0.1\",route=\"host\",site=\"north\"} 1\n"),
              std::string::npos);
    // A scraper that takes no gzip gets the same text inflated as it is sent.
    const HttpResponse plain = Answer(routes, {"GET", "/metrics", {}, {}});
    EXPECT_TRUE(HeaderOf(plain, "Content-Encoding").empty());
    ASSERT_TRUE(plain.source);
    // Both forms come from one exposition. Rendering it again for the second client could give
    // other process figures and so another text.
    EXPECT_EQ(BodyOf(plain), text);
}

// A weight of 0 refuses gzip, and naming gzip outranks the asterisk, as "gzip; q=0.000, *" shows.
// Names are compared without regard to case, and x-gzip counts as gzip.
TEST_F(ExporterRoutesTest, GzipGoesToWhoTakesIt)
{
    const struct {
        const char* acceptEncoding;
        bool gzip;
    } cases[] = {
        {"gzip", true},       {"deflate, gzip", true},
        {"GZip;q=0.5", true}, {"x-gzip", true},
        {"*", true},          {"identity", false},
        {"gzip;q=0", false},  {"gzip; q=0.000, *", false},
        {"*;q=0", false},     {"", false},
        {"br, zstd", false},
    };
    for (const auto& c : cases) {
        const HttpResponse response = Get("/metrics", {}, {{"Accept-Encoding", c.acceptEncoding}});
        EXPECT_EQ(HeaderOf(response, "Content-Encoding") == "gzip", c.gzip) << c.acceptEncoding;
        // Sent with the plain answer too, so that a cache between them keeps the two forms apart.
        EXPECT_EQ(HeaderOf(response, "Vary"), "Accept-Encoding");
        const std::string body = BodyOf(response);
        // 1f 8b are the two bytes each gzip stream begins with; the body itself must agree with
        // the header.
        EXPECT_EQ(body.compare(0, 2, "\x1f\x8b") == 0, c.gzip) << c.acceptEncoding;
    }
}

tp7xx::sim::PrinterState Silent()
{
    auto state = tp7xx::sim::PrinterState::Default();
    state.faults.neverAnswer = true;
    return state;
}

// Polls a live and a silent printer side by side. The live one must go on at its interval while
// the other's exchange stays open.
TEST(FleetPollerTest, APrinterThatNeverAnswersHoldsUpNobodyAndStoppingDoesNotWaitForIt)
{
    SimulatedPrinter live(FastAddress(1), "exporter-poller-live");
    SimulatedPrinter silent(FastAddress(4), "exporter-poller-silent", Silent());
    FleetState state(Targets("--host " + live.Host() + "\n--host " + silent.Host() + "\n"),
                     Interval(20));
    // The poller starts with its construction. The state is given the same interval because it
    // works out the skipped and overdue polls from it by itself; the two have to agree.
    FleetPoller poller(state, false, Interval(20));
    EXPECT_TRUE(Eventually([&] { return state.Snapshot().printers[0].polls >= 5; }));
    // One snapshot for the checks below, so they all speak of the same moment while polling goes
    // on.
    const FleetSnapshot held = state.Snapshot();
    EXPECT_EQ(held.printers[1].polls, 0u);
    // The silent printer is the sure one; the live printer may happen to be in flight as well.
    EXPECT_GE(held.polls.inFlight, 1u);
    EXPECT_TRUE(held.printers[0].last->Up()) << held.printers[0].last->result.failure.message;
    EXPECT_EQ(held.printers[0].last->Record(), DefaultRecord());
    // The silent printer's exchange is closed, not waited for (its reply bound is 10 s).
    const auto start = SteadyClock::now();
    poller.Stop();
    // Half the reply bound: a stop that waited for the silent printer would take about twice as
    // long.
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(poller.Ended());
}

std::string TargetsFile(const std::string& name, const std::string& contents)
{
    const std::string path = testing::TempDir() + "tp7xx-exporter-" + name;
    // Binary mode keeps line ends and zero bytes as given, and an existing file is replaced, which
    // is how the reload test edits its configuration. The unnamed stream is closed at the end of
    // the statement, so the contents are complete when the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
}

// What SIGHUP, the service's reload and POST /-/reload do: a printer added to the file is polled
// from then on, those that stay keep their counters, one taken out is polled no more; a bad file
// keeps every printer and says why.
TEST(ReloaderTest, ANewPrinterIsPolledTheOthersKeepTheirCountersAndABadFileChangesNothing)
{
    SimulatedPrinter first(FastAddress(1), "exporter-reload-first");
    SimulatedPrinter second(FastAddress(3), "exporter-reload-second");
    const std::string path = TargetsFile("reload", "--host " + first.Host() + " site=a\n");
    const TargetsConfig config(path, {});
    FleetState state(config.Read(), Interval(20));
    FleetPoller poller(state, false, Interval(20));
    std::vector<std::string> logged;
    // The poller runs beside the test, so the log is guarded both where it is written and where it
    // is read.
    std::mutex logging;
    Reloader reloader(config, poller, state, [&](const std::string& line) {
        const std::lock_guard<std::mutex> hold(logging);
        logged.push_back(line);
    });
    // Gives 0 for an index that is not there, so a wait can ask for the second printer without
    // first checking the size.
    const auto polls = [&state](std::size_t index) {
        const FleetSnapshot now = state.Snapshot();
        return index < now.printers.size() ? now.printers[index].polls : 0;
    };
    ASSERT_TRUE(Eventually([&] { return polls(0) >= 3; }));

    TargetsFile("reload", "--host " + first.Host() + " site=b\n--host " + second.Host() + "\n");
    std::string why;
    ASSERT_TRUE(reloader.Reload(&why)) << why;
    // Read after the reload: a count that had started anew would most likely be below the 3 polls
    // already waited for.
    const std::uint64_t kept = polls(0);
    EXPECT_GE(kept, 3u);
    ASSERT_TRUE(Eventually([&] { return polls(1) >= 3; }));
    EXPECT_GE(polls(0), kept);
    // The label comes from the new file although the printer and its counter are the old ones.
    EXPECT_EQ(state.Snapshot().printers[0].target.labels.front().second, "b");
    EXPECT_TRUE(state.Snapshot().reload.lastSucceeded);

    // The first line is good and only the second is bad. Nothing of the file may be applied, so
    // both printers must remain, the one it leaves out as well.
    TargetsFile("reload", "--host " + first.Host() + "\n--bogus\n");
    EXPECT_FALSE(reloader.Reload(&why));
    EXPECT_NE(why.find(":2: '--bogus' is no printer"), std::string::npos) << why;
    const FleetSnapshot afterBad = state.Snapshot();
    EXPECT_EQ(afterBad.printers.size(), 2u);
    EXPECT_FALSE(afterBad.reload.lastSucceeded);
    {
        const std::lock_guard<std::mutex> hold(logging);
        // One line for each reload, the successful and the failed one.
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_NE(logged[1].find("reload failed, the configuration stays as it was"),
                  std::string::npos);
    }

    TargetsFile("reload", "--host " + second.Host() + "\n");
    ASSERT_TRUE(reloader.Reload(&why)) << why;
    // Counted by the simulator rather than by the exporter's state, so it shows what really
    // reached the removed printer. The wait covers ten intervals, in which continued polling would
    // add several exchanges.
    const std::size_t exchanges = first.Engine().ExchangeCount();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_LE(first.Engine().ExchangeCount(), exchanges + 1); // one in flight at most
    EXPECT_EQ(state.Snapshot().printers.size(), 1u);
    // The earlier failure is cleared by the next reload that works.
    EXPECT_TRUE(state.Snapshot().reload.lastSucceeded);
}

// One line gives one target, so the front element is the whole result.
tp7xx::cli::FleetTarget HostTarget(const std::string& host)
{
    return ParseTargetFile("--host " + host + "\n", "t").front();
}

// The second address has no simulator behind it, so connecting is refused there; the third printer
// answers with garbage. With the live one this covers a good record, no connection and an answer
// that is no record.
TEST(ProberTest, AProbeTakesTheExportersOwnPollAndReportsItsReason)
{
    SimulatedPrinter live(FastAddress(1), "exporter-live");
    auto garbled = tp7xx::sim::PrinterState::Default();
    garbled.faults.garbage = true;
    SimulatedPrinter garbage(FastAddress(3), "exporter-garbage", garbled);
    // A long interval: what a probe sees is the poll it asks for, not the next regular one.
    const Interval interval{60000};
    FleetState state(
        {HostTarget(live.Host()), HostTarget(FastAddress(2)), HostTarget(garbage.Host())},
        interval);
    FleetPoller poller(state, false, interval);
    // The last argument is the age up to which a finished result may answer a probe. Zero makes
    // each probe ask for a poll of its own.
    Prober prober(
        state, [&poller](PrinterId id) { return poller.PollNow(id); }, milliseconds(0));
    // The first printer's first poll is at once, the others' spread over the interval.
    ASSERT_TRUE(Eventually([&] { return state.Polls(IdAt(state, 0)) == 1u; }));
    // Counted only after the regular first poll has ended, or that exchange would be mistaken for
    // the probe's.
    const std::size_t before = live.Engine().ExchangeCount();
    // Worked out at each call, so a slow probe does not shorten the time of the next.
    const auto deadline = [] { return SteadyClock::now() + std::chrono::seconds(20); };

    const std::optional<PollOutcome> up = prober.Probe(IdAt(state, 0), deadline());
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->Up()) << up->result.failure.message;
    EXPECT_EQ(up->Record(), DefaultRecord());
    EXPECT_EQ(live.Engine().ExchangeCount(), before + 1);
    // The probe's poll is an ordinary one of the poller and is counted with the others: the first
    // regular poll and this one make 2.
    EXPECT_EQ(state.Snapshot().printers[0].polls, 2u);

    const struct {
        std::size_t printer;
        Reason reason;
        const char* says;
    } cases[] = {
        {1, Reason::Refused, "cannot connect: "},
        {2, Reason::InvalidRecord, "not a status record: "},
    };
    for (const auto& c : cases) {
        const std::optional<PollOutcome> outcome = prober.Probe(IdAt(state, c.printer), deadline());
        ASSERT_TRUE(outcome);
        EXPECT_EQ(ReasonLabel(outcome->reason), std::string(ReasonLabel(c.reason)));
        EXPECT_NE(outcome->result.failure.message.find(c.says), std::string::npos)
            << outcome->result.failure.message;
    }

    // A result that ended a moment ago answers the next probe without another exchange.
    Prober fresh(
        state, [&poller](PrinterId id) { return poller.PollNow(id); }, std::chrono::seconds(30));
    const std::size_t exchanges = live.Engine().ExchangeCount();
    ASSERT_TRUE(fresh.Probe(IdAt(state, 0), deadline()));
    EXPECT_EQ(live.Engine().ExchangeCount(), exchanges);
}

TEST(ProberTest, APrinterSilentPastTheDeadlineIsATimeOutAndAStopEndsAProbeAtOnce)
{
    SimulatedPrinter silent(FastAddress(4), "exporter-probe-silent", Silent());
    const Interval interval{60000};
    FleetState state({HostTarget(silent.Host())}, interval);
    FleetPoller poller(state, false, interval);
    Prober prober(
        state, [&poller](PrinterId id) { return poller.PollNow(id); }, milliseconds(0));
    // A probe with a long time-out under way first: the one due before it still ends at its
    // own deadline, not at the other's.
    std::optional<PollOutcome> outcome = UpOutcome();
    std::thread probe([&] {
        outcome = prober.Probe(IdAt(state, 0), SteadyClock::now() + std::chrono::seconds(30));
    });
    // The second probe may only start once the first is registered; otherwise the two would not
    // overlap.
    EXPECT_TRUE(Eventually([&] { return prober.Running() == 1; }));
    const auto start = SteadyClock::now();
    const std::optional<PollOutcome> late = prober.Probe(IdAt(state, 0), start + milliseconds(300));
    const auto took = SteadyClock::now() - start;
    ASSERT_TRUE(late);
    // The poll itself has not ended. The probe makes its own time-out when its deadline comes, and
    // the message names the probe's limit.
    EXPECT_EQ(late->reason, Reason::Timeout);
    EXPECT_NE(late->result.failure.message.find("did not answer within the probe's"),
              std::string::npos)
        << late->result.failure.message;
    EXPECT_GE(took, milliseconds(300));
    // Far below the 30 s of the probe already waiting, so the shorter deadline was not held back
    // by the longer one.
    EXPECT_LT(took, milliseconds(1500));

    // The late probe has left, and the long one still waits for the same printer.
    EXPECT_EQ(prober.Running(), 1u);
    prober.Stop();
    // The join must come before the outcome is read, since the thread writes it.
    probe.join();
    EXPECT_FALSE(outcome);
    // After a stop a new probe also ends without a result; it does not wait for its deadline.
    EXPECT_FALSE(prober.Probe(IdAt(state, 0), SteadyClock::now() + std::chrono::seconds(1)));
    EXPECT_EQ(prober.Running(), 0u);
}

// Each row runs the whole command. Wrong usage means exit status 2, the reason on the error output
// and nothing on the standard output, so a script reading the output never mistakes the complaint
// for a result.
TEST(ExporterCommandTest, ABadConfigurationIsWrongUsageNamingTheLineAndTheReason)
{
    const std::string good = TargetsFile("good", "--host 127.0.0.1 site=north\n");
    const std::string badLine = TargetsFile("bad-line", "--host 127.0.0.1\n\n--bogus 1\n");
    const std::string ownLabel = TargetsFile("own-label", "# hall\n--host 127.0.0.1 printer=a\n");
    // A JSON file has no line for each printer, so the error names the target by its group and its
    // place in it, both counted from 1.
    const std::string routeLabel =
        TargetsFile("route-label.json", R"([{"targets": ["127.0.0.1"],)"
                                        R"( "labels": {"route": "x"}}])");
    // The length is given because a plain literal would end at its zero byte: 17 characters for
    // the first line with its newline, then q, the zero byte and x make 20.
    const std::string nul = TargetsFile("nul", std::string("--host 127.0.0.1\nq\0x\n", 20));
    // The error is at the bracket: two spaces and a brace come before it on the second line, hence
    // 2:4.
    const std::string json = TargetsFile("bad.json", "[{\"targets\": [\"127.0.0.1\"]},\n  {]");
    const std::string empty = TargetsFile("empty.json", "[]");
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"exporter"}, "expected one or more printers"},
        {{"exporter", "--targets", badLine}, badLine + ":3: '--bogus' is no printer"},
        {{"exporter", "--targets", ownLabel},
         ownLabel + ":2: the label 'printer' is one the exporter sets"},
        {{"exporter", "--targets", routeLabel},
         routeLabel + ": group 1, target 1: the label 'route' is one the exporter sets"},
        {{"exporter", "--targets", nul}, nul + ":2: the text holds a control character (0x00"},
        {{"exporter", "--targets", json}, json + ":2:4: no JSON: "},
        {{"exporter", "--targets", empty}, empty + " names no printer"},
        {{"exporter", "--targets", good + ".missing"}, "cannot be read"},
        {{"exporter", "--targets", testing::TempDir()}, "is a folder, not a file"},
        {{"exporter", "--targets", good, "--host", "127.0.0.1"}, "is named twice"},
        {{"exporter", "--targets", good, "--host", "127.0.0.1:99999"}, "--host '127.0.0.1:99999'"},
        {{"exporter", "--targets", good, "--interval", "50"}, "--interval"},
        {{"exporter", "--targets", good, "--interval", "ten"}, "--interval"},
        {{"exporter", "--targets", good, "--probe.timeout-offset", "-1"},
         "--probe.timeout-offset '-1' is no number of seconds"},
        {{"exporter", "--targets", good, "--listen", "127.0.0.1"}, "--listen '127.0.0.1': no port"},
        {{"exporter", "--targets", good, "--listen", "127.0.0.1:99999"}, "the --listen port"},
        {{"exporter", "--targets", good, "--listen", "::1:80"}, "in brackets"},
    };
    for (const auto& c : cases) {
        const auto run = RunTp7xx(c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(ListenAddressTest, LoopbackByDefaultAndEveryOtherFormReadOrRefused)
{
    // Without an option the exporter can be reached only from its own machine.
    EXPECT_EQ(ListenAddress{}.Text(), "127.0.0.1:9707");
    const struct {
        const char* text;
        const char* host;
        std::uint16_t port;
    } good[] = {
        {"127.0.0.1:9707", "127.0.0.1", 9707},
        {"[::1]:80", "::1", 80},
        {":9707", "0.0.0.0", 9707},
        {"localhost:0", "localhost", 0},
    };
    // Brackets are taken off an IPv6 host, a port without a host means all IPv4 addresses, and
    // port 0 is allowed, by which the system picks a free one.
    for (const auto& c : good) {
        const ListenAddress address = ParseListenAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
    // Written out again, the brackets return, so that the last colon can be told from those of the
    // address.
    EXPECT_EQ(ParseListenAddress("[::1]:80").Text(), "[::1]:80");
    // Covers a missing port, brackets around what is not an IPv6 address or around nothing, a
    // space in the host and a negative port. The lone colon is refused for its missing port, since
    // a missing host alone is allowed.
    for (const char* bad : {"127.0.0.1", "[127.0.0.1]:80", "a b:80", ":", "host:-1", "[]:80"}) {
        EXPECT_THROW(ParseListenAddress(bad), tp7xx::cli::UsageError) << bad;
    }
}

} // namespace
