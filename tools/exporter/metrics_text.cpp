/*
 * Writes a fleet snapshot, or a single probe's outcome, as Prometheus exposition text. Each
 * printer is first turned into a row, with its labels escaped and its record decoded once; the
 * family writers then walk all the rows again for each family, because the format wants a family's
 * samples together. The text gathers in one buffer, which goes to the sink in pieces for the fleet
 * and stays whole for a probe. Rows only point into the snapshot or outcome, which must stay alive
 * and unchanged until rendering returns.
 */
#include "tools/exporter/metrics_text.h"

#include "common/unicode.h"
#include "lcl/status_info.h"
#include "tools/exporter/status_fields.h"

#include "tp7xx_version.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace tp7xx::exporter {
namespace {

using quor::common::WideToUtf8;
using quor::lcl::StatusInfo;

// Escapes the three characters that would end or break a quoted label value: C:\lp becomes C:\\lp,
// and a line break becomes a backslash and an n, which keeps the sample on one line. Other bytes,
// UTF-8 included, pass through unchanged.
void AppendEscaped(std::string& text, const std::string& value)
{
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
}

// Only the value is escaped; the name is written as given, so it must already be a valid label
// name.
void AppendLabel(std::string& text, const char* name, const std::string& value)
{
    text += name;
    text += "=\"";
    AppendEscaped(text, value);
    text += '"';
}

// Fixed notation with microseconds: 1.5 gives 1.500000, and anything under half a microsecond
// shows as zero.
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string Seconds(std::chrono::nanoseconds duration)
{
    return Seconds(std::chrono::duration<double>(duration).count());
}

// Cut to whole milliseconds first, then written with three decimals: 1700000000123 ms gives
// 1700000000.123. A double holds present-day millisecond counts exactly, so the division loses
// nothing that is printed.
std::string UnixSeconds(std::chrono::system_clock::time_point time)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

// Short form for histogram bounds, without trailing zeros: 0.25 stays 0.25 and 10 stays 10. It
// keeps six significant digits, so two bounds that differ only beyond those would get the same
// label.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One printer as the families below see it: its labels written once, as they stand between the
// braces of each of its series, and of its record only what the families write (a decoded
// record is a kilobyte of texts, and a fleet's rows are all held while the text is made).
struct Row {
    std::string labels;                     // printer="...",route="...",site="..." or empty
    const PrinterRecord* printer = nullptr; // null for a probe
    const PollOutcome* outcome = nullptr;   // null before the first poll
    bool up = false;                        // the last poll gave a record; then:
    std::vector<std::uint8_t> record;
    std::vector<std::uint32_t> numbers; // NumericFields' values, in their order
    std::string text;                   // text="..." (bytes 11-21) as written
};

// Appends the text as it is written, one family after another, and hands it on in pieces of
// about PieceBytes: a fleet of thousands of printers is megabytes, which the sink (a
// compressor) takes as they come.
class Exposition {
public:
    static constexpr std::size_t PieceBytes = 64 * 1024;

    explicit Exposition(const TextSink* sink = nullptr) : sink(sink)
    {
        // The room above PieceBytes takes the sample that crosses the limit, and the family lines
        // before it, usually without the buffer growing.
        text.reserve(PieceBytes + 4096);
    }

    // The help text goes out unescaped, so it must hold no line break. The size is not checked
    // here; the next sample does that.
    void Family(const char* name, const char* type, const char* help)
    {
        text += "# HELP ";
        text += name;
        text += ' ';
        text += help;
        text += "\n# TYPE ";
        text += name;
        text += ' ';
        text += type;
        text += '\n';
    }

    // name{labels[,extra]} value, `extra` a label as written (LabelText)
    void Sample(const char* name, const std::string& labels, const std::string* extra,
                const std::string& value)
    {
        text += name;
        // Braces appear only when there is something to put in them, and the comma only between
        // two parts: name 5, name{a="b"} 5, or name{a="b",state="x"} 5.
        if (!labels.empty() || extra != nullptr) {
            text += '{';
            text += labels;
            if (extra != nullptr) {
                if (!labels.empty()) {
                    text += ',';
                }
                text += *extra;
            }
            text += '}';
        }
        text += ' ';
        text += value;
        text += '\n';
        // Checked after a whole line, so a piece always ends at a line's end and may be somewhat
        // longer than PieceBytes. Without a sink the text just grows.
        if (sink != nullptr && text.size() >= PieceBytes) {
            Flush();
        }
    }

    void Sample(const char* name, const std::string& labels, const std::string& value)
    {
        Sample(name, labels, nullptr, value);
    }

    // What is written so far goes to the sink.
    void Flush()
    {
        // The sink must use or copy the piece during the call, since the buffer is cleared and
        // refilled right after it. An empty buffer is not handed on.
        if (sink != nullptr && !text.empty()) {
            (*sink)(text);
            text.clear();
        }
    }

    std::string text;

private:
    const TextSink* sink;
};

std::string LabelText(const char* name, const std::string& value)
{
    std::string text;
    AppendLabel(text, name, value);
    return text;
}

// Each enumerated field's states as the label state="..." (in the field's order): written once
// for the whole run, since every printer's series repeat them.
const std::vector<std::vector<std::string>>& StateLabels()
{
    // A function's static is initialised once even when several threads arrive together, and is
    // only read afterwards, so concurrent scrapes can share it without a lock.
    static const std::vector<std::vector<std::string>> labels = [] {
        std::vector<std::vector<std::string>> all;
        all.reserve(EnumeratedFields().size());
        for (const EnumeratedField& field : EnumeratedFields()) {
            std::vector<std::string> states;
            states.reserve(field.states.size());
            for (const FieldState& state : field.states) {
                states.push_back(LabelText("state", state.text));
            }
            all.push_back(std::move(states));
        }
        return all;
    }();
    return labels;
}

// reason="..." for each of FailureReasons.
const std::vector<std::string>& ReasonLabels()
{
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> all;
        all.reserve(FailureReasons.size());
        for (const Reason reason : FailureReasons) {
            all.push_back(LabelText("reason", ReasonLabel(reason)));
        }
        return all;
    }();
    return labels;
}

// Builds the row for a printer or a probe. Without an outcome, or with a failed one, up stays
// false and record, numbers and text stay empty, so writers must look at up before they read
// those.
Row MakeRow(std::string labels, const PrinterRecord* printer, const PollOutcome* outcome)
{
    Row row{std::move(labels), printer, outcome, false, {}, {}, {}};
    if (outcome != nullptr && outcome->Up()) {
        row.up = true;
        row.record = outcome->Record();
        // The decoded form lives only in this block; what the families need is taken from it now,
        // and the raw bytes are kept because the enumerated fields read their values from them.
        const StatusInfo status(row.record);
        row.numbers.reserve(NumericFields().size());
        for (const NumericField& field : NumericFields()) {
            row.numbers.push_back(field.value(status));
        }
        row.text = LabelText("text", WideToUtf8(status.text11to21));
    }
    return row;
}

// Gives for example printer="lp1",route="queue",site="north": no braces and no trailing comma, as
// Sample adds both where needed. The configured labels follow the two fixed ones in the order of
// the target's entry.
std::string LabelsOf(const cli::FleetTarget& target)
{
    std::string labels;
    AppendLabel(labels, "printer", target.target.Name());
    labels += ',';
    AppendLabel(labels, "route", target.target.RouteName());
    for (const auto& label : target.labels) {
        labels += ',';
        AppendLabel(labels, label.first.c_str(), label.second);
    }
    return labels;
}

// Shared strings for the many 0 and 1 samples, so that none has to be built for each series.
const std::string One = "1";
const std::string Zero = "0";

void WriteUp(Exposition& out, const std::vector<Row>& rows)
{
    out.Family("tp7xx_up", "gauge",
               "1 when the printer's last poll gave a status record, 0 when it gave none.");
    for (const Row& row : rows) {
        // A printer not polled yet gets no sample at all, which keeps "not known yet" apart from
        // 0, "the poll failed".
        if (row.outcome != nullptr) {
            out.Sample("tp7xx_up", row.labels, row.outcome->Up() ? One : Zero);
        }
    }
}

void WriteRecord(Exposition& out, const std::vector<Row>& rows)
{
    const std::vector<EnumeratedField>& fields = EnumeratedFields();
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const EnumeratedField& field = fields[f];
        // StateLabels is built from the same list in the same order, so index f picks this field's
        // labels and index i below picks the label of state i.
        const std::vector<std::string>& states = StateLabels()[f];
        out.Family(field.metric, "gauge", field.help);
        for (const Row& row : rows) {
            // A printer that is down has no state series at all, rather than its last known state.
            if (!row.up) {
                continue;
            }
            // One series for each state, with 1 where the value matches: a field with states 0, 1
            // and 2 and a current value of 1 gives 0, 1, 0. A value outside the list leaves them
            // all at 0.
            const unsigned current = field.ValueIn(row.record);
            for (std::size_t i = 0; i < field.states.size(); ++i) {
                out.Sample(field.metric, row.labels, &states[i],
                           field.states[i].value == current ? One : Zero);
            }
        }
    }
    const std::vector<NumericField>& numbers = NumericFields();
    for (std::size_t n = 0; n < numbers.size(); ++n) {
        out.Family(numbers[n].metric, "gauge", numbers[n].help);
        for (const Row& row : rows) {
            if (row.up) {
                // numbers was filled in NumericFields' order, so the same n names the metric and
                // finds its value; it is empty for rows that are not up.
                out.Sample(numbers[n].metric, row.labels, std::to_string(row.numbers[n]));
            }
        }
    }
    out.Family("tp7xx_status_text_info", "gauge",
               "The text of the printer's status record (bytes 11-21), as the label text.");
    for (const Row& row : rows) {
        if (row.up) {
            out.Sample("tp7xx_status_text_info", row.labels, &row.text, One);
        }
    }
}

// For fleet rows only: the last family reads row.printer, which is null for a probe. A printer
// without an outcome is left out of all three families.
void WritePollTimes(Exposition& out, const std::vector<Row>& rows)
{
    out.Family("tp7xx_last_poll_duration_seconds", "gauge",
               "How long the printer's last poll took, from its due time to its result.");
    for (const Row& row : rows) {
        if (row.outcome != nullptr) {
            out.Sample("tp7xx_last_poll_duration_seconds", row.labels,
                       Seconds(row.outcome->Duration()));
        }
    }
    out.Family("tp7xx_last_poll_timestamp_seconds", "gauge",
               "When the printer's last poll ended, in seconds since the Unix epoch.");
    for (const Row& row : rows) {
        if (row.outcome != nullptr) {
            out.Sample("tp7xx_last_poll_timestamp_seconds", row.labels,
                       UnixSeconds(row.outcome->finished));
        }
    }
    out.Family("tp7xx_state_since_timestamp_seconds", "gauge",
               "Since when the printer has been in its state (up with its print state, or down "
               "for its reason), in seconds since the Unix epoch.");
    for (const Row& row : rows) {
        if (row.outcome != nullptr) {
            out.Sample("tp7xx_state_since_timestamp_seconds", row.labels,
                       UnixSeconds(row.printer->since));
        }
    }
}

// Written for every row, polled or not, so a printer's counters are there before its first poll
// has ended. It reads row.printer without a check and so must not be given a probe's row.
void WriteCounts(Exposition& out, const std::vector<Row>& rows)
{
    out.Family("tp7xx_polls_total", "counter", "Polls of the printer that have ended.");
    for (const Row& row : rows) {
        out.Sample("tp7xx_polls_total", row.labels, std::to_string(row.printer->polls));
    }
    out.Family("tp7xx_poll_failures_total", "counter",
               "Polls of the printer that gave no status record, by reason.");
    const std::vector<std::string>& reasons = ReasonLabels();
    for (const Row& row : rows) {
        // failures is indexed in the order of FailureReasons, as the labels are. Every reason gets
        // a series, those at zero too, so a rate has a starting point before the first failure.
        for (std::size_t i = 0; i < FailureReasons.size(); ++i) {
            out.Sample("tp7xx_poll_failures_total", row.labels, &reasons[i],
                       std::to_string(row.printer->failures[i]));
        }
    }
}

void WritePollDurations(Exposition& out, const PollFigures& polls)
{
    out.Family("tp7xx_exporter_poll_duration_seconds", "histogram",
               "Polls of every printer that have ended, by how long each took from its due time "
               "to its result.");
    // The snapshot counts each poll in one bucket, but a histogram's le buckets include all the
    // shorter ones. Counts of 3, 2 and 4 are therefore written as 3, 5 and 9.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < PollDurationBounds.size(); ++i) {
        cumulative += polls.byDuration[i];
        const std::string bound = LabelText("le", Number(PollDurationBounds[i]));
        out.Sample("tp7xx_exporter_poll_duration_seconds_bucket", {}, &bound,
                   std::to_string(cumulative));
    }
    const std::string infinity = LabelText("le", "+Inf");
    // Uses the number of ended polls rather than the running sum, so polls longer than the last
    // bound are included and the value equals the _count sample below, as the format requires.
    out.Sample("tp7xx_exporter_poll_duration_seconds_bucket", {}, &infinity,
               std::to_string(polls.ended));
    out.Sample("tp7xx_exporter_poll_duration_seconds_sum", {}, Seconds(polls.durationSum));
    out.Sample("tp7xx_exporter_poll_duration_seconds_count", {}, std::to_string(polls.ended));
}

void WriteExporter(Exposition& out, const FleetSnapshot& fleet)
{
    const std::string version = LabelText("version", TP7XX_VERSION);
    out.Family("tp7xx_exporter_build_info", "gauge", "The exporter's version, as the label.");
    out.Sample("tp7xx_exporter_build_info", {}, &version, One);
    out.Family("tp7xx_exporter_printers", "gauge", "Printers in the exporter's configuration.");
    out.Sample("tp7xx_exporter_printers", {}, std::to_string(fleet.printers.size()));
    WritePollDurations(out, fleet.polls);
    out.Family("tp7xx_exporter_polls_in_flight", "gauge",
               "Printers whose poll is under way: due, and without its result yet (a printer "
               "counts from the start until its first result).");
    out.Sample("tp7xx_exporter_polls_in_flight", {}, std::to_string(fleet.polls.inFlight));
    out.Family("tp7xx_exporter_polls_skipped_total", "counter",
               "Regular poll times that passed while the printer's previous poll was still under "
               "way (a printer never has two polls at once), counted as that poll ends.");
    out.Sample("tp7xx_exporter_polls_skipped_total", {}, std::to_string(fleet.polls.skipped));
    out.Family("tp7xx_exporter_config_last_reload_successful", "gauge",
               "1 when the last reading of the targets file and the web configuration (at start "
               "or at a reload) was applied, 0 when it was refused and the configuration before "
               "it stayed in force.");
    out.Sample("tp7xx_exporter_config_last_reload_successful", {},
               fleet.reload.lastSucceeded ? One : Zero);
    out.Family("tp7xx_exporter_config_last_reload_success_timestamp_seconds", "gauge",
               "When the configuration was last read and applied, in seconds since the Unix "
               "epoch.");
    out.Sample("tp7xx_exporter_config_last_reload_success_timestamp_seconds", {},
               UnixSeconds(fleet.reload.lastSuccess));
}

// As Prometheus' client libraries name and describe them.
void WriteProcess(Exposition& out, const ProcessFigures& process)
{
    out.Family("process_cpu_seconds_total", "counter",
               "Total user and system CPU time spent in seconds.");
    out.Sample("process_cpu_seconds_total", {}, Seconds(process.cpuSeconds));
    out.Family("process_open_fds", "gauge", "Number of open file descriptors.");
    out.Sample("process_open_fds", {}, std::to_string(process.openFds));
    out.Family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
    out.Sample("process_max_fds", {}, std::to_string(process.maxFds));
    out.Family("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
    out.Sample("process_virtual_memory_bytes", {}, std::to_string(process.virtualBytes));
    out.Family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    out.Sample("process_resident_memory_bytes", {}, std::to_string(process.residentBytes));
    out.Family("process_start_time_seconds", "gauge",
               "Start time of the process since unix epoch in seconds.");
    out.Sample("process_start_time_seconds", {}, Seconds(process.startTimeSeconds));
}

} // namespace

void RenderMetrics(const FleetSnapshot& fleet, const ProcessFigures& process, const TextSink& sink)
{
    std::vector<Row> rows;
    rows.reserve(fleet.printers.size());
    for (const PrinterRecord& printer : fleet.printers) {
        // The row keeps the addresses of the snapshot's own printer and outcome, which is why the
        // loop takes each printer by reference; a copy would leave the pointers dangling.
        rows.push_back(
            MakeRow(LabelsOf(printer.target), &printer, printer.last ? &*printer.last : nullptr));
    }
    Exposition out(&sink);
    WriteUp(out, rows);
    WriteRecord(out, rows);
    WritePollTimes(out, rows);
    WriteCounts(out, rows);
    WriteExporter(out, fleet);
    WriteProcess(out, process);
    // Sends what is left since the last full piece; without it the end of the text would never
    // reach the sink.
    out.Flush();
}

std::string RenderMetrics(const FleetSnapshot& fleet, const ProcessFigures& process)
{
    std::string text;
    // The piece is a view of a buffer that is about to be reused, so it is copied into the text
    // here.
    RenderMetrics(fleet, process, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

std::string RenderProbe(const PollOutcome& outcome)
{
    // A single row with no labels and no printer. That suits WriteUp and WriteRecord, which never
    // touch row.printer; the poll time and count writers would dereference null.
    const std::vector<Row> rows{MakeRow({}, nullptr, &outcome)};
    // Made without a sink, so nothing is flushed and the whole answer stays in out.text.
    Exposition out;
    WriteUp(out, rows);
    WriteRecord(out, rows);
    out.Family("tp7xx_probe_duration_seconds", "gauge", "How long the probe's poll took.");
    out.Sample("tp7xx_probe_duration_seconds", {}, Seconds(outcome.Duration()));
    out.Family("tp7xx_probe_failure_reason", "gauge",
               "1 for the reason the probe gave no status record, 0 for the others.");
    const std::vector<std::string>& reasons = ReasonLabels();
    for (std::size_t i = 0; i < FailureReasons.size(); ++i) {
        // At most the series of the outcome's own reason is 1; the others are written as 0, so the
        // set of series is the same from one probe to the next.
        out.Sample("tp7xx_probe_failure_reason", {}, &reasons[i],
                   outcome.reason == FailureReasons[i] ? One : Zero);
    }
    // A member of a local object is not moved on return by itself, so the move is spelled out to
    // avoid copying the text.
    return std::move(out.text);
}

} // namespace tp7xx::exporter
