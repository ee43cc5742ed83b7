/*
 * Takes and gives back one slot's word in the lock table, turning the error numbers of the table's
 * calls into results. Take tries without waiting, then blocks until the deadline, noting in
 * waitedBehind the owner it found. TakeOver relies on that note, so it follows a Take on the same
 * object.
 */
#include "lcl/lock/printer_turn_word.h"

#include "common/log.h"
#include "common/unicode.h"
#include "common/win32_error.h"

#include <cerrno>
#include <thread>

namespace quor::lcl {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

PrinterTurnWord::Result PrinterTurnWord::Take(Deadline deadline)
{
    // Forgets the owner noted by an earlier Take, which TakeOver could otherwise mistake for the
    // current one.
    waitedBehind = 0;
    const int tried = table.TryLockWord(slot);
    if (tried == 0 || tried == EDEADLK) {
        return Result::Taken;
    }
    if (tried == ESRCH) {
        return Result::OwnerGone;
    }
    if (tried != EAGAIN) {
        table.WarnUnusable(L"FUTEX_TRYLOCK_PI", tried);
        return Result::Unusable;
    }
    // Tried without waiting: nobody is waited behind, so TakeOver clears only a word whose
    // owner is gone.
    if (Clock::now() >= deadline) {
        return Result::TimedOut;
    }
    waitedBehind = table.WordOwner(slot);
    for (;;) {
        // The deadline is a point in time, so retries after EINTR or EAGAIN do not lengthen the
        // wait.
        const int error = table.LockWord(slot, deadline);
        switch (error) {
        case 0:
            return Result::Taken;
        case ETIMEDOUT:
            return Result::TimedOut;
        case EINTR:
            continue;
        case EAGAIN: // its owner is exiting this moment
            std::this_thread::yield();
            continue;
        case EDEADLK: // it names this thread: left by a dead one that had the same number
            return Result::Taken;
        case ESRCH:
            return Result::OwnerGone;
        default:
            table.WarnUnusable(L"FUTEX_LOCK_PI", error);
            return Result::Unusable;
        }
    }
}

bool PrinterTurnWord::TakeOver(bool afterTimeOut)
{
    const int tried = table.TryLockWord(slot);
    if (tried == 0 || tried == EDEADLK) {
        return true;
    }
    // If Take noted owner 4711 and the word now names 4712, the turn moved on meanwhile: the word
    // stays untouched and the result is false.
    const bool kept = afterTimeOut && tried == EAGAIN && waitedBehind != 0 &&
                      table.WordOwner(slot) == waitedBehind;
    if (tried != ESRCH && !kept) {
        return false;
    }
    // Clearing and taking are two steps; a thread that takes the word in between makes this false.
    return table.ClearWord(slot) && table.TryLockWord(slot) == 0;
}

void PrinterTurnWord::Give()
{
    const int error = table.UnlockWord(slot);
    if (error != 0) {
        common::Log::LogWarning(
            L"~PrinterAccessSynchronizer(): FUTEX_UNLOCK_PI on %s failed: %s",
            common::Utf8ToWide(table.Path().data(), table.Path().size()).c_str(),
            common::Win32Error::GetWin32ErrorText(error).c_str());
    }
}

} // namespace quor::lcl
