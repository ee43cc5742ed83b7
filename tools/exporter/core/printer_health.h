#pragma once
// Whether a printer can print, as a person watching the fleet needs to know it: down (no status
// record), needs attention (a record that says it cannot print: print state error, no media or
// a media fault, a cutter jam, an overheated head, an empty battery), a warning (it prints, but
// not for long or not at once: low media, low battery, a charging or battery-health fault, a
// busy or cancelling print state), ready, or not polled yet. Every front shows the same verdict.
#include "tools/exporter/core/fleet_state.h"

#include <string>

namespace tp7xx::exporter {

// Worst first, so that sorting by it puts what needs a person on top.
enum class Health : std::uint8_t { Down, Attention, Warning, Pending, Ready };

struct HealthVerdict {
    Health health = Health::Pending;
    std::string why; // "print state error; media: no media presence"; empty when ready
};

HealthVerdict HealthOf(const PrinterRecord& printer);
// "down", "attention", "warning", "pending", "ready".
const char* HealthName(Health health);

} // namespace tp7xx::exporter
