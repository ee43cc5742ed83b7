/*
 * Builds the HTML status page from a fleet snapshot. RenderStatusPage has ShownOf turn each
 * PrinterRecord into a Shown (verdict, cell texts, lower-case search text), counts them by health,
 * then filters, sorts and groups pointers to them, and Row writes each table line. A Shown points
 * into the snapshot and the later lists point into the vector of Shown, so neither may change
 * while the page is built. Text from printers, labels or the request stays raw until it is put
 * into the markup, where HtmlEscaped is applied once.
 */
#include "tools/exporter/status_page.h"

#include "common/unicode.h"
#include "lcl/status_info.h"
#include "tools/exporter/core/printer_health.h"
#include "tools/shared/error_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>

namespace tp7xx::exporter {
namespace {

using quor::common::WideToUtf8;
using quor::lcl::StatusInfo;

// Row writes HealthName's text as the class of each table row, so a tr selector here takes effect
// only while it equals that name.
const char* const Style =
    "body{font-family:sans-serif;margin:1.5em}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #bbb;padding:.3em .6em;text-align:left;vertical-align:top}"
    "h2{font-size:1.1em;margin:1.2em 0 .4em}"
    "tr.ready td.state{background:#d8f0d8}"
    "tr.warning td.state{background:#fbeeb8}"
    "tr.attention td.state{background:#f9d3a8}"
    "tr.down td.state{background:#f6c4c4}"
    "tr.pending td.state{background:#eee}"
    "form{margin:1em 0}";

// Filters the rows as one types, and keeps the filter in the address, so the page's refresh
// keeps it too. Without scripts the form does the same through the server.
const char* const Script =
    "(function(){var f=document.getElementById('filter');if(!f)return;"
    "f.addEventListener('input',function(){var q=f.value.toLowerCase();"
    "document.querySelectorAll('tbody tr').forEach(function(r){"
    "r.hidden=q!==''&&r.getAttribute('data-text').indexOf(q)<0;});"
    "document.querySelectorAll('section').forEach(function(s){"
    "s.hidden=s.querySelectorAll('tbody tr:not([hidden])').length===0;});"
    "var u=new URL(location.href);if(q)u.searchParams.set('q',f.value);"
    "else u.searchParams.delete('q');history.replaceState(null,'',u);});})();";

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without the C library's
// differently named thread-safe calls.
void CivilDate(long long days, long long& year, unsigned& month, unsigned& day)
{
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years that start in March the leap day comes
    // last, so it shifts no month after it. Day 0 becomes 719468.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates towards zero, so a negative count is
    // lowered first to round down, which keeps dayOfEra within 0 to 146096. 719468 gives era 4 and
    // dayOfEra 135080.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years: (135080 -
    // 92 + 3 - 0) / 365 = 369.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat as 31, 30, 31, 30, 31, which is 153 days in five months.
    // dayOfYear 306 gives monthIndex 10 and day 306 - 306 + 1 = 1.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Index 0 is March; 10 and 11 are January and February, which belong to the next civil year,
    // hence the 1 added below: 369 + 4 * 400 + 1 = 1970.
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// Each unit is used until the next one reaches 2, so the plural "days" always fits: 119 gives "119
// s ago", 120 gives "2 min ago", 172800 gives "2 days ago". Remainders are dropped, so 7199 reads
// "119 min ago".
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

// Applied to both the search text and the filter, so that they compare alike. The cast to unsigned
// char is needed because std::tolower is undefined for the negative values that non-ASCII bytes
// have where char is signed.
std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string LabelsText(const cli::FleetTarget& target)
{
    std::string text;
    for (const auto& label : target.labels) {
        text += (text.empty() ? "" : " ") + label.first + "=" + label.second;
    }
    return text;
}

// Ready leaves the switch for the final return. With no default case, a compiler that checks
// switches can point out a Health value added later.
const char* HealthWords(Health health)
{
    switch (health) {
    case Health::Down:
        return "down";
    case Health::Attention:
        return "needs attention";
    case Health::Warning:
        return "warning";
    case Health::Pending:
        return "not polled yet";
    case Health::Ready:
        break;
    }
    return "ready";
}

struct Shown {
    const PrinterRecord* printer;
    HealthVerdict verdict;
    std::string state;   // the cell: "needs attention: error", "down", "ready: idle"
    std::string details; // the reason and advice, or the record's fields
    std::string search;  // what the filter looks in, lower case
};

std::string Details(const StatusInfo& status)
{
    return "media: " + WideToUtf8(status.mediaStatusText) +
           "; error: " + WideToUtf8(status.errorStatusText) +
           "; cutter: " + WideToUtf8(status.cutterStatusText) +
           "; battery: " + WideToUtf8(status.batteryStatusText);
}

// Three cases: the last poll brought a record, the last poll failed, or there is no last poll. In
// the third, details stays empty and the state is the health's words alone.
Shown ShownOf(const PrinterRecord& printer)
{
    Shown shown{&printer, HealthOf(printer), {}, {}, {}};
    const Health health = shown.verdict.health;
    shown.state = HealthWords(health);
    const auto& last = printer.last;
    if (last && last->Up()) {
        const StatusInfo status(last->Record());
        shown.state += ": " + WideToUtf8(status.printStateText);
        shown.details =
            (shown.verdict.why.empty() ? "" : shown.verdict.why + ". ") + Details(status);
    } else if (last) {
        const cli::ErrorText text = cli::DescribeFailure(last->result.failure);
        shown.details = text.reason + " (" + ReasonLabel(last->reason) + ")" +
                        (text.hint.empty() ? "" : "; try: " + text.hint);
    }
    // Built last because it takes in state and details. It also holds the field names that Details
    // writes, so a filter such as "cutter: " followed by a state's text works.
    shown.search =
        Lower(printer.target.target.Name() + " " + printer.target.target.RouteName() + " " +
              LabelsText(printer.target) + " " + shown.state + " " + shown.details);
    return shown;
}

// cssClass goes into the markup unescaped, so pass literals only. Hand text over raw, or it would
// be escaped twice.
std::string Cell(const std::string& text, const char* cssClass = nullptr)
{
    const std::string open =
        cssClass == nullptr ? "<td>" : "<td class=\"" + std::string(cssClass) + "\">";
    return open + HtmlEscaped(text) + "</td>";
}

std::string Row(const Shown& shown, std::chrono::system_clock::time_point now)
{
    const PrinterRecord& printer = *shown.printer;
    // data-text is what the page's script searches, and is the same text the server's filter uses.
    std::string row = "<tr class=\"" + std::string(HealthName(shown.verdict.health)) +
                      "\" data-text=\"" + HtmlEscaped(shown.search) + "\">";
    row += Cell(printer.target.target.Name()) + Cell(printer.target.target.RouteName()) +
           Cell(LabelsText(printer.target)) + Cell(shown.state, "state") +
           Cell(shown.details, "details");
    // Both branches add two cells; with the five above they fill the seven columns of TableHead.
    if (printer.last) {
        row += Cell(UtcText(printer.since) + " (" + Ago(printer.since, now) + ")") +
               Cell(UtcText(printer.last->finished));
    } else {
        row += Cell("") + Cell("");
    }
    return row + "</tr>\n";
}

// Printers by health: index Health.
using Counts = std::array<std::size_t, 5>;

// Printers with a warning count as ready, and pending ones are named only when there are some.
// Ready 3, Warning 1 and Down 2 give "4 ready, 0 need attention, 2 down".
std::string CountsText(const Counts& counts)
{
    std::string text = std::to_string(counts[static_cast<int>(Health::Ready)] +
                                      counts[static_cast<int>(Health::Warning)]) +
                       " ready, " + std::to_string(counts[static_cast<int>(Health::Attention)]) +
                       " need attention, " +
                       std::to_string(counts[static_cast<int>(Health::Down)]) + " down";
    if (counts[static_cast<int>(Health::Pending)] != 0) {
        text +=
            ", " + std::to_string(counts[static_cast<int>(Health::Pending)]) + " not polled yet";
    }
    return text;
}

std::string Summary(const Counts& counts, std::size_t printers, std::chrono::milliseconds interval)
{
    char seconds[32];
    // At most three significant digits, without trailing zeros: 10000 ms reads "10" and 1500 ms
    // reads "1.5".
    std::snprintf(seconds, sizeof seconds, "%.3g", std::chrono::duration<double>(interval).count());
    std::string text = CountsText(counts) + ".";
    if (const std::size_t warnings = counts[static_cast<int>(Health::Warning)]; warnings != 0) {
        text += " " + std::to_string(warnings) + " of the ready " +
                (warnings == 1 ? "one has a warning" : "have warnings") +
                " (low media or battery, ...).";
    }
    return text + " " + std::to_string(printers) + " printers, each polled every " + seconds +
           " s.";
}

// Null means the label is missing, unlike a label with an empty value. The pointer is into the
// target's own labels, so it lives no longer than they do.
const std::string* LabelValue(const cli::FleetTarget& target, const std::string& name)
{
    for (const auto& label : target.labels) {
        if (label.first == name) {
            return &label.second;
        }
    }
    return nullptr;
}

// Leaves table and tbody open; RenderStatusPage closes them after the rows.
const char* const TableHead =
    "<table>\n<thead><tr><th>Printer</th><th>Route</th><th>Labels</th><th>State</th>"
    "<th>Reason or details</th><th>Since</th><th>Last poll</th></tr></thead>\n<tbody>\n";

} // namespace

// Reads the source once and never its own output, so the ampersand of an added entity is not
// escaped again. Bytes of multi-byte UTF-8 characters are above 127 and pass unchanged.
std::string HtmlEscaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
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
    // Rounds down before 1970 too: -1 s gives (-1 - 86399) / 86400 = -1 day, and inDay is then
    // 86399, which is 23:59:59 on 1969-12-31.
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
                             std::chrono::system_clock::time_point now, const PageRequest& request)
{
    std::vector<Shown> all;
    all.reserve(fleet.printers.size());
    Counts counts{};
    for (const auto& printer : fleet.printers) {
        all.push_back(ShownOf(printer));
        // The enumerator's value is the index, so Health must stay within 0 to 4. Counting comes
        // before filtering, so the summary covers the whole fleet.
        ++counts[static_cast<int>(all.back().verdict.health)];
    }
    const std::string filter = Lower(request.filter);
    // These pointers stay valid because nothing is added to all after the loop above.
    std::vector<const Shown*> shown;
    for (const auto& printer : all) {
        if (filter.empty() || printer.search.find(filter) != std::string::npos) {
            shown.push_back(&printer);
        }
    }
    // The worst first, then by name, so a printer that went down is at the top.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown* a, const Shown* b) {
        // Relies on Health's values running from worst to best.
        if (a->verdict.health != b->verdict.health) {
            return a->verdict.health < b->verdict.health;
        }
        return a->printer->target.target.Name() < b->printer->target.target.Name();
    });
    // groupGiven tells a request without a group, which means site, from one with an empty group,
    // which turns grouping off.
    const std::string groupBy = request.groupGiven ? request.groupBy : "site";
    std::map<std::string, std::vector<const Shown*>> groups;
    bool grouped = false;
    for (const Shown* printer : shown) {
        const std::string* value =
            groupBy.empty() ? nullptr : LabelValue(printer->printer->target, groupBy);
        grouped = grouped || value != nullptr;
        // A missing label and an empty value share the empty key. Appending in the sorted order
        // keeps each group sorted as well.
        groups[value == nullptr ? std::string() : *value].push_back(printer);
    }

    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"refresh\" content=\"10\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width\">\n"
                       "<title>TP7xx printers</title>\n<style>";
    page += Style;
    // The link is relative, so it follows the path under which the page is served.
    page += "</style>\n</head>\n<body>\n<h1>TP7xx printers</h1>\n<p id=\"summary\">" +
            HtmlEscaped(Summary(counts, fleet.printers.size(), interval)) + " Page made " +
            HtmlEscaped(UtcText(now)) +
            "; the same for Prometheus at <a href=\"metrics\">/metrics</a>.</p>\n";
    page += "<form method=\"get\" role=\"search\"><label>Filter <input type=\"search\" "
            "id=\"filter\" name=\"q\" value=\"" +
            HtmlEscaped(request.filter) + "\"></label>";
    // Submitting a GET form replaces the address's whole query, so without this hidden field
    // filtering would lose the grouping.
    if (request.groupGiven) {
        page +=
            "<input type=\"hidden\" name=\"group\" value=\"" + HtmlEscaped(request.groupBy) + "\">";
    }
    page += " <button>Filter</button>";
    if (!filter.empty()) {
        page += " <span id=\"shown\">" + std::to_string(shown.size()) + " of " +
                std::to_string(all.size()) + " printers match</span>";
    }
    page += "</form>\n";
    // The printers without the label last.
    std::vector<std::pair<const std::string*, const std::vector<const Shown*>*>> order;
    // The map is ordered by value, so the empty key would come first; it is skipped here and added
    // after the loop. The pointers lead into the map's nodes, so groups must not change from here
    // on.
    for (const auto& [value, members] : groups) {
        if (!value.empty()) {
            order.emplace_back(&value, &members);
        }
    }
    if (groups.count({}) != 0) {
        order.emplace_back(&groups.find({})->first, &groups.find({})->second);
    }
    for (const auto& [valuePointer, membersPointer] : order) {
        const std::string& value = *valuePointer;
        const std::vector<const Shown*>& members = *membersPointer;
        page += "<section>\n";
        // False when no shown printer has the label; the single table then needs no heading.
        if (grouped) {
            // Covers the shown printers of this group only, so under a filter these counts need
            // not add up to the summary's.
            Counts group{};
            for (const Shown* printer : members) {
                ++group[static_cast<int>(printer->verdict.health)];
            }
            const std::string title =
                (value.empty() ? "no " : groupBy + " ") + (value.empty() ? groupBy : value);
            page += "<h2>" + HtmlEscaped(title) + ": " + HtmlEscaped(CountsText(group)) + "</h2>\n";
        }
        page += TableHead;
        for (const Shown* printer : members) {
            page += Row(*printer, now);
        }
        page += "</tbody>\n</table>\n</section>\n";
    }
    // Script is inserted as it stands, since escaping would break its quotes and comparisons.
    if (!request.nonce.empty()) {
        page += "<script nonce=\"" + HtmlEscaped(request.nonce) + "\">" + Script + "</script>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

} // namespace tp7xx::exporter
