#pragma once
// The page at / for people: every printer with its state, the reason when it is down, and since
// when. Everything it shows is escaped, and it loads nothing from anywhere (no scripts, no
// styles or images from elsewhere); it refreshes itself with a meta tag.
#include "tools/exporter/core/fleet_state.h"

#include <chrono>
#include <string>

namespace tp7xx::exporter {

// Text in HTML with &, <, >, " and ' escaped.
std::string HtmlEscaped(const std::string& text);
// "2026-01-02 10:11:12 UTC".
std::string UtcText(std::chrono::system_clock::time_point time);

std::string RenderStatusPage(const FleetSnapshot& fleet, std::chrono::milliseconds interval,
                             std::chrono::system_clock::time_point now);

} // namespace tp7xx::exporter
