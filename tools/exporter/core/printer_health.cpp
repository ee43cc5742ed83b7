/*
 * Derives one verdict per printer from its last poll. Without a result it is pending, and after a
 * failed poll it is down with the failure's message. Otherwise the record's status texts are
 * checked field by field, and the worst finding sets the level while all findings are joined into
 * the explanation.
 */
#include "tools/exporter/core/printer_health.h"

#include "common/unicode.h"
#include "lcl/status_info.h"

#include <algorithm>
#include <initializer_list>

namespace tp7xx::exporter {
namespace {

using quor::common::WideToUtf8;

// Compares whole texts, case included, so the lists below must match the library's wording
// exactly.
bool OneOf(const std::wstring& text, std::initializer_list<const wchar_t*> texts)
{
    return std::any_of(texts.begin(), texts.end(), [&](const wchar_t* t) { return text == t; });
}

class Verdict {
public:
    // Health is ordered worst first, so the smaller value wins: a warning followed by an attention
    // gives attention, and a later warning does not soften it. Each reason is kept, as in "print
    // state busy; battery low".
    void Add(Health level, const std::string& what)
    {
        health = std::min(health, level);
        why += (why.empty() ? "" : "; ") + what;
    }
    HealthVerdict Result() const { return {health, why}; }

private:
    Health health = Health::Ready;
    std::string why;
};

// The library's texts for the record's fields (lcl/status_info), as the record gives them.
HealthVerdict OfRecord(const quor::lcl::StatusInfo& status)
{
    // The checks are independent of each other, so one record can add several reasons, in the
    // order of the fields below.
    Verdict verdict;
    const std::wstring& print = status.printStateText;
    if (print == L"error") {
        verdict.Add(Health::Attention, "print state error");
    } else if (OneOf(print, {L"cancel", L"busy"})) {
        verdict.Add(Health::Warning, "print state " + WideToUtf8(print));
    }
    if (status.errorStatusText == L"overheated") {
        verdict.Add(Health::Attention, "overheated");
    } else if (status.errorStatusText != L"no error") {
        // Any text other than the two named here lands in this branch, so an unfamiliar error
        // state still shows as a warning.
        verdict.Add(Health::Warning, "error state " + WideToUtf8(status.errorStatusText));
    }
    if (status.cutterStatusText == L"cutter jam") {
        verdict.Add(Health::Attention, "cutter jam");
    }
    const std::wstring& media = status.mediaStatusText;
    if (OneOf(media, {L"bay open - media presence unknown", L"no media presence",
                      L"media not inserted properly", L"media presence - empty",
                      L"media presence - jam", L"media presence - counterfeit media"})) {
        verdict.Add(Health::Attention, "media: " + WideToUtf8(media));
    } else if (media != L"media presence - ok") {
        // Everything not listed above and not plainly ok is a warning, low media among it.
        verdict.Add(Health::Warning, "media: " + WideToUtf8(media));
    }
    const std::wstring& battery = status.batteryStatusText;
    if (battery == L"empty") {
        verdict.Add(Health::Attention, "battery empty");
    } else if (OneOf(battery, {L"low", L"critical low"})) {
        verdict.Add(Health::Warning, "battery " + WideToUtf8(battery));
    }
    if (status.chargingStatusText == L"charging error") {
        verdict.Add(Health::Warning, "charging error");
    }
    if (status.batteryHealthText == L"needs replacement") {
        verdict.Add(Health::Warning, "battery needs replacement");
    }
    return verdict.Result();
}

} // namespace

HealthVerdict HealthOf(const PrinterRecord& printer)
{
    if (!printer.last) {
        return {Health::Pending, "not polled yet"};
    }
    // A failed poll has no status record to read, so this has to come before the record is parsed.
    if (!printer.last->Up()) {
        return {Health::Down, printer.last->result.failure.message};
    }
    return OfRecord(quor::lcl::StatusInfo(printer.last->Record()));
}

const char* HealthName(Health health)
{
    switch (health) {
    case Health::Down:
        return "down";
    case Health::Attention:
        return "attention";
    case Health::Warning:
        return "warning";
    case Health::Pending:
        return "pending";
    case Health::Ready:
        break;
    }
    return "ready";
}

} // namespace tp7xx::exporter
