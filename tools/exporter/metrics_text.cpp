/*
 * Renders poll results as metrics text. Each printer, or the one probed, first becomes a Row; the
 * writers then go family by family over all rows, because the format wants a family's samples
 * together under its header. They append to one Exposition, whose text is the result. A row
 * borrows its printer and outcome from the caller's argument, so it must not outlive the call.
 * WritePollTimes and WriteCounts read the row's printer, which a probe lacks, so RenderProbe calls
 * only WriteUp and WriteRecord.
 */
#include "tools/exporter/metrics_text.h"

#include "common/unicode.h"
#include "lcl/status_info.h"
#include "tools/exporter/status_fields.h"

#include "tp7xx_version.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace tp7xx::exporter {
namespace {

using quor::common::WideToUtf8;
using quor::lcl::StatusInfo;
using Labels = std::vector<std::pair<std::string, std::string>>;

// The names that can meet a target's own labels on one series; a target label of the same name
// would put that name there twice. "le", "version" and the probe's labels are absent because those
// series carry no target labels.
const char* const ExporterLabels[] = {"printer", "state", "reason", "text"};

// A label value stands in double quotes on one line, so a quote, backslash or newline in it would
// end or break the sample. Other bytes pass unchanged.
std::string Escaped(const std::string& value)
{
    std::string text;
    text.reserve(value.size());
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
    return text;
}

// Six decimals, so whole microseconds: 1,500,000 ns gives "0.001500", and anything under half a
// microsecond shows as zero.
std::string Seconds(std::chrono::nanoseconds duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::chrono::duration<double>(duration).count());
    return text;
}

// Fixed decimals rather than %g, which would keep six significant digits and lose the seconds:
// 1700000000123 ms gives "1700000000.123".
std::string UnixSeconds(std::chrono::system_clock::time_point time)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

class Exposition {
public:
    // To be called once per name, before that name's samples.
    void Family(const char* name, const char* type, const char* help)
    {
        text += std::string("# HELP ") + name + ' ' + help + '\n';
        text += std::string("# TYPE ") + name + ' ' + type + '\n';
    }

    // Escapes the label values but takes names and the value as they are. Without labels the
    // braces are left out: "tp7xx_exporter_printers 3".
    void Sample(const char* name, const Labels& labels, const std::string& value)
    {
        text += name;
        if (!labels.empty()) {
            text += '{';
            for (std::size_t i = 0; i < labels.size(); ++i) {
                text +=
                    (i == 0 ? "" : ",") + labels[i].first + "=\"" + Escaped(labels[i].second) + '"';
            }
            text += '}';
        }
        text += ' ' + value + '\n';
    }

    std::string text;
};

// Takes the labels by value, so a row's own set stays unchanged and the next state or reason
// starts from it again.
Labels With(Labels labels, const char* name, std::string value)
{
    labels.emplace_back(name, std::move(value));
    return labels;
}

// One printer as the families below see it.
struct Row {
    Labels labels;
    const PrinterRecord* printer = nullptr; // null for a probe
    const PollOutcome* outcome = nullptr;   // null before the first poll
    std::optional<StatusInfo> status;       // when the last poll gave a record
    std::vector<std::uint8_t> record;
};

// Only a poll that succeeded fills status and record, so the writers can test status alone before
// reading either.
Row MakeRow(Labels labels, const PrinterRecord* printer, const PollOutcome* outcome)
{
    Row row{std::move(labels), printer, outcome, std::nullopt, {}};
    if (outcome != nullptr && outcome->Up()) {
        row.status.emplace(outcome->record);
        row.record = outcome->record;
    }
    return row;
}

void WriteUp(Exposition& out, const std::vector<Row>& rows)
{
    out.Family("tp7xx_up", "gauge",
               "1 when the printer's last poll gave a status record, 0 when it gave none.");
    for (const Row& row : rows) {
        // A printer not polled yet gets no sample: 0 would report it as down.
        if (row.outcome != nullptr) {
            out.Sample("tp7xx_up", row.labels, row.outcome->Up() ? "1" : "0");
        }
    }
}

void WriteRecord(Exposition& out, const std::vector<Row>& rows)
{
    for (const EnumeratedField& field : EnumeratedFields()) {
        out.Family(field.metric, "gauge", field.help);
        for (const Row& row : rows) {
            // A printer that is down has no series here, rather than the values of an earlier
            // record.
            if (!row.status) {
                continue;
            }
            // Every state is written, so a change moves the 1 from one series to another. A value
            // that matches none of the field's states leaves them all at 0.
            const unsigned current = field.ValueIn(row.record);
            for (const FieldState& state : field.states) {
                out.Sample(field.metric, With(row.labels, "state", state.text),
                           state.value == current ? "1" : "0");
            }
        }
    }
    for (const NumericField& field : NumericFields()) {
        out.Family(field.metric, "gauge", field.help);
        for (const Row& row : rows) {
            if (row.status) {
                out.Sample(field.metric, row.labels, std::to_string(field.value(*row.status)));
            }
        }
    }
    // Samples are numbers, so the text travels as a label beside a constant 1; a new text makes a
    // new series.
    out.Family("tp7xx_status_text_info", "gauge",
               "The text of the printer's status record (bytes 11-21), as the label text.");
    for (const Row& row : rows) {
        if (row.status) {
            out.Sample("tp7xx_status_text_info",
                       With(row.labels, "text", WideToUtf8(row.status->text11to21)), "1");
        }
    }
}

void WritePollTimes(Exposition& out, const std::vector<Row>& rows)
{
    out.Family("tp7xx_last_poll_duration_seconds", "gauge",
               "How long the printer's last poll took, from its due time to its result.");
    for (const Row& row : rows) {
        if (row.outcome != nullptr) {
            out.Sample("tp7xx_last_poll_duration_seconds", row.labels,
                       Seconds(row.outcome->duration));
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
    // The outcome test also keeps out the zero time that since holds before the first poll ends.
    for (const Row& row : rows) {
        if (row.outcome != nullptr) {
            out.Sample("tp7xx_state_since_timestamp_seconds", row.labels,
                       UnixSeconds(row.printer->since));
        }
    }
}

// Unlike the gauges, these are written before the first poll too, with every reason at 0, so that
// the first failure shows as an increase and not as a new series.
void WriteCounts(Exposition& out, const std::vector<Row>& rows)
{
    out.Family("tp7xx_polls_total", "counter", "Polls of the printer that have ended.");
    for (const Row& row : rows) {
        out.Sample("tp7xx_polls_total", row.labels, std::to_string(row.printer->polls));
    }
    out.Family("tp7xx_poll_failures_total", "counter",
               "Polls of the printer that gave no status record, by reason.");
    for (const Row& row : rows) {
        // The same index serves both arrays: failures has one slot per entry of FailureReasons, in
        // that order.
        for (std::size_t i = 0; i < FailureReasons.size(); ++i) {
            out.Sample("tp7xx_poll_failures_total",
                       With(row.labels, "reason", ReasonLabel(FailureReasons[i])),
                       std::to_string(row.printer->failures[i]));
        }
    }
}

// The short form for bucket bounds: 0.005 gives "0.005" and 10 gives "10". A bound with more than
// six significant digits would be rounded in its label.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void WritePollDurations(Exposition& out, const PollFigures& polls)
{
    out.Family("tp7xx_exporter_poll_duration_seconds", "histogram",
               "Polls of every printer that have ended, by how long each took from its due time "
               "to its result.");
    // The snapshot counts each poll in one bucket, but the format wants each bucket to include
    // those below: counts of 2, 3 and 0 come out as 2, 5 and 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < PollDurationBounds.size(); ++i) {
        cumulative += polls.byDuration[i];
        out.Sample("tp7xx_exporter_poll_duration_seconds_bucket",
                   {{"le", Number(PollDurationBounds[i])}}, std::to_string(cumulative));
    }
    // The loop leaves out the last slot, the polls above every bound; ended covers them, so it has
    // to equal the sum of all slots.
    out.Sample("tp7xx_exporter_poll_duration_seconds_bucket", {{"le", "+Inf"}},
               std::to_string(polls.ended));
    out.Sample("tp7xx_exporter_poll_duration_seconds_sum", {}, Seconds(polls.durationSum));
    out.Sample("tp7xx_exporter_poll_duration_seconds_count", {}, std::to_string(polls.ended));
}

void WriteExporter(Exposition& out, const FleetSnapshot& fleet)
{
    out.Family("tp7xx_exporter_build_info", "gauge", "The exporter's version, as the label.");
    out.Sample("tp7xx_exporter_build_info", {{"version", TP7XX_VERSION}}, "1");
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
}

} // namespace

// Compares the text exactly, case included: "printer" is taken, "Printer" is not.
bool IsExporterLabel(const std::string& name)
{
    return std::find(std::begin(ExporterLabels), std::end(ExporterLabels), name) !=
           std::end(ExporterLabels);
}

std::string RenderMetrics(const FleetSnapshot& fleet)
{
    std::vector<Row> rows;
    rows.reserve(fleet.printers.size());
    for (const PrinterRecord& printer : fleet.printers) {
        // The printer label comes first, then the target's own in their order.
        Labels labels{{"printer", printer.target.text}};
        labels.insert(labels.end(), printer.target.labels.begin(), printer.target.labels.end());
        rows.push_back(
            MakeRow(std::move(labels), &printer, printer.last ? &*printer.last : nullptr));
    }
    Exposition out;
    WriteUp(out, rows);
    WriteRecord(out, rows);
    WritePollTimes(out, rows);
    WriteCounts(out, rows);
    WriteExporter(out, fleet);
    return out.text;
}

std::string RenderProbe(const PollOutcome& outcome)
{
    // No labels and no printer: the outcome alone feeds the families shared with /metrics.
    const std::vector<Row> rows{MakeRow({}, nullptr, &outcome)};
    Exposition out;
    WriteUp(out, rows);
    WriteRecord(out, rows);
    out.Family("tp7xx_probe_duration_seconds", "gauge", "How long the probe's poll took.");
    out.Sample("tp7xx_probe_duration_seconds", {}, Seconds(outcome.duration));
    out.Family("tp7xx_probe_failure_reason", "gauge",
               "1 for the reason the probe gave no status record, 0 for the others.");
    // Reason::None is not in the list, so a successful probe writes 0 for every reason; a timeout
    // writes 1 for "timeout" and 0 for the rest.
    for (const Reason reason : FailureReasons) {
        out.Sample("tp7xx_probe_failure_reason", {{"reason", ReasonLabel(reason)}},
                   outcome.reason == reason ? "1" : "0");
    }
    return out.text;
}

} // namespace tp7xx::exporter
