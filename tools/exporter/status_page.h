#pragma once
// The page at / for people who keep it open: every printer with whether it can print (down, needs
// attention, a warning, ready), the reason or the record's details, and since when; the worst on
// top, grouped by a label (site, unless the request names another) with each group's counts, and
// a filter by text. Everything it shows is escaped, and it loads nothing from anywhere: its
// style and its one script are inline (the script, allowed by its nonce alone, filters as one
// types; without it the filter is a form the server answers). It refreshes itself with a meta
// tag, keeping the filter.
#include "tools/exporter/core/fleet_state.h"

#include <chrono>
#include <string>

namespace tp7xx::exporter {

struct PageRequest {
    std::string filter;  // ?q=: printers whose name, route, labels, state or reason hold it
    std::string groupBy; // ?group=: the label the printers are grouped by; "site" when not given
    bool groupGiven = false;
    std::string nonce; // the script's, as the page's policy allows it; no script when empty
};

// Text in HTML with &, <, >, " and ' escaped.
std::string HtmlEscaped(const std::string& text);
// "2026-01-02 10:11:12 UTC".
std::string UtcText(std::chrono::system_clock::time_point time);

std::string RenderStatusPage(const FleetSnapshot& fleet, std::chrono::milliseconds interval,
                             std::chrono::system_clock::time_point now,
                             const PageRequest& request = {});

} // namespace tp7xx::exporter
