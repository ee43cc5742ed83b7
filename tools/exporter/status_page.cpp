/*
 * Builds the whole HTML page as one string from a snapshot of the fleet. RenderStatusPage writes
 * the head and the summary, then one table row per printer; Row picks the cells by whether the
 * printer is unpolled, up or down. Text from the snapshot passes through HtmlEscaped, in Cell or
 * for the summary, while markup and CSS are constants added as they stand. Times are turned into
 * UTC text by arithmetic alone.
 */
#include "tools/exporter/status_page.h"

#include "common/unicode.h"
#include "lcl/status_info.h"

#include <cstdio>

namespace tp7xx::exporter {
namespace {

using quor::common::WideToUtf8;
using quor::lcl::StatusInfo;

const char* const Style = "body{font-family:sans-serif;margin:1.5em}"
                          "table{border-collapse:collapse}"
                          "th,td{border:1px solid #bbb;padding:.3em .6em;text-align:left;"
                          "vertical-align:top}"
                          "tr.up td.state{background:#d8f0d8}"
                          "tr.down td.state{background:#f6d0d0}"
                          "tr.pending td.state{background:#eee}";

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without the C library's
// differently named thread-safe calls.
void CivilDate(long long days, long long& year, unsigned& month, unsigned& day)
{
    // Moves the origin from 1970-01-01 to 0000-03-01. With years that start in March, a leap day
    // is the last day of its year. Day 0 becomes 719468.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates towards zero, so a negative day is
    // lowered first: -1 falls in era -1, not 0. Day 719468 is in era 4, at day 135080.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, which leaves 365 days to a year: 134991 / 365 = 369
    // for day 135080.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March = 0, and month m begins on day (153 * m + 2) / 5 of the year. Day
    // 306 gives month 10, which begins on day 306, so the date is 1 January.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March year before, hence the extra one: 369 + 1600 + 1 =
    // 1970.
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// A unit is used from two of it upwards, so the text never needs a singular minute, hour or day:
// 119 s stays in seconds and 120 s is "2 min ago". A time a full second or more after `now` gives
// an empty text.
std::string Ago(std::chrono::system_clock::time_point time,
                std::chrono::system_clock::time_point now)
{
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - time).count();
    if (seconds < 0) {
        return "";
    }
    if (seconds < 120) {
        return std::to_string(seconds) + " s ago";
    }
    if (seconds < 7200) {
        return std::to_string(seconds / 60) + " min ago";
    }
    if (seconds < 172800) {
        return std::to_string(seconds / 3600) + " h ago";
    }
    return std::to_string(seconds / 86400) + " days ago";
}

// Only the text is escaped; cssClass goes into the markup as it is and must be a constant from
// this code.
std::string Cell(const std::string& text, const char* cssClass = nullptr)
{
    const std::string open =
        cssClass == nullptr ? "<td>" : "<td class=\"" + std::string(cssClass) + "\">";
    return open + HtmlEscaped(text) + "</td>";
}

std::string LabelsText(const cli::FleetTarget& target)
{
    std::string text;
    for (const auto& label : target.labels) {
        text += (text.empty() ? "" : " ") + label.first + "=" + label.second;
    }
    return text;
}

std::string Details(const StatusInfo& status)
{
    return "media: " + WideToUtf8(status.mediaStatusText) +
           "; error: " + WideToUtf8(status.errorStatusText) +
           "; cutter: " + WideToUtf8(status.cutterStatusText) +
           "; battery: " + WideToUtf8(status.batteryStatusText);
}

std::string Row(const PrinterRecord& printer, std::chrono::system_clock::time_point now)
{
    std::string row;
    const auto& last = printer.last;
    // The class names must match the tr selectors in Style.
    const char* rowClass = !last ? "pending" : last->Up() ? "up" : "down";
    row += "<tr class=\"" + std::string(rowClass) + "\">";
    row += Cell(printer.target.text) + Cell(LabelsText(printer.target));
    if (!last) {
        // Every branch must fill the table's six columns: two cells are written above, four here,
        // and for a polled printer two by its branch and two by the block below.
        row += Cell("not polled yet", "state") + Cell("") + Cell("") + Cell("");
    } else if (last->Up()) {
        const StatusInfo status(last->record);
        row += Cell(WideToUtf8(status.printStateText), "state") + Cell(Details(status));
    } else {
        const std::string hint = last->hint.empty() ? "" : "; try: " + last->hint;
        row += Cell("down", "state") +
               Cell(last->reasonText + " (" + ReasonLabel(last->reason) + ")" + hint, "reason");
    }
    if (last) {
        row += Cell(UtcText(printer.since) + " (" + Ago(printer.since, now) + ")") +
               Cell(UtcText(last->finished));
    }
    return row + "</tr>\n";
}

std::string Summary(const FleetSnapshot& fleet, std::chrono::milliseconds interval)
{
    std::size_t up = 0;
    std::size_t down = 0;
    for (const auto& printer : fleet.printers) {
        if (printer.last) {
            ++(printer.last->Up() ? up : down);
        }
    }
    // What is neither up nor down has no outcome yet.
    const std::size_t pending = fleet.printers.size() - up - down;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3g", std::chrono::duration<double>(interval).count());
    std::string text = std::to_string(fleet.printers.size()) + " printers: " + std::to_string(up) +
                       " up, " + std::to_string(down) + " down";
    if (pending != 0) {
        text += ", " + std::to_string(pending) + " not polled yet";
    }
    return text + "; each polled every " + seconds + " s.";
}

} // namespace

std::string HtmlEscaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Going byte by byte keeps UTF-8 whole, since its multi-byte sequences hold no ASCII bytes.
    // One pass also means the & of an inserted entity is not escaped again.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string UtcText(std::chrono::system_clock::time_point time)
{
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    // Rounds down for times before 1970: -1 s gives day -1 and 86399 s into it, which is
    // 1969-12-31 23:59:59.
    const long long days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const long long inDay = seconds - days * 86400;
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilDate(days, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld UTC", year, month, day,
                  inDay / 3600, inDay / 60 % 60, inDay % 60);
    return text;
}

std::string RenderStatusPage(const FleetSnapshot& fleet, std::chrono::milliseconds interval,
                             std::chrono::system_clock::time_point now)
{
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"refresh\" content=\"10\">\n"
                       "<title>TP7xx printers</title>\n<style>";
    page += Style;
    page += "</style>\n</head>\n<body>\n<h1>TP7xx printers</h1>\n<p id=\"summary\">" +
            HtmlEscaped(Summary(fleet, interval)) + " Page made " + HtmlEscaped(UtcText(now)) +
            "; the same for Prometheus at <a href=\"metrics\">/metrics</a>.</p>\n";
    page += "<table>\n<thead><tr><th>Printer</th><th>Labels</th><th>State</th>"
            "<th>Reason or details</th><th>Since</th><th>Last poll</th></tr></thead>\n<tbody>\n";
    for (const auto& printer : fleet.printers) {
        page += Row(printer, now);
    }
    page += "</tbody>\n</table>\n</body>\n</html>\n";
    return page;
}

} // namespace tp7xx::exporter
