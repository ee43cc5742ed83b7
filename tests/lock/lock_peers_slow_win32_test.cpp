// This library's callers and programs of another make that know only the event, at one printer
// at once: every exchange in turn, none refused, none beside another.
#include "lock/holder_process.h"
#include "lock/taking_turns.h"

#include <gtest/gtest.h>

namespace {

using tp7xx::test::HolderKind;

// Every third a program that opens the event with full access, every third one that may make
// it first; the rest this library's callers.
HolderKind Mixed(int number)
{
    switch (number % 3) {
    case 0:
        return HolderKind::Library;
    case 1:
        return HolderKind::EventPeerOpening;
    default:
        return HolderKind::EventPeerCreating;
    }
}

TEST(PrinterAccessSynchronizerPeers, ProgramsThatKnowOnlyTheEventTakeTurnsWithOurCallers)
{
    tp7xx::test::TakeTurns(L"peers", 9, 20, 10, 10000, Mixed);
}

} // namespace
