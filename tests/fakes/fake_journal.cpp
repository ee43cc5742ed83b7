/*
 * Keeps the events in one vector, in recording order and without a lock, until Clear empties it.
 */
#include "fake_journal.h"

#include <cstdio>

namespace tp7xx::test {
namespace {

std::vector<std::string>& Journal()
{
    static std::vector<std::string> events;
    return events;
}

} // namespace

void FakeJournal::Record(std::string event) { Journal().push_back(std::move(event)); }

// Refers to the live vector, so later records and Clear show through it.
const std::vector<std::string>& FakeJournal::Events() { return Journal(); }

void FakeJournal::Clear() { Journal().clear(); }

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const auto byte : bytes) {
        // Room for two digits and the terminator.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += digits;
    }
    return text;
}

} // namespace tp7xx::test
