#pragma once
// The order in which processes get one printer, kept by the kernel: a priority-inheritance
// futex word in a small file (the turn file) that every process of every user maps. The kernel
// queues the waiters for the word in the order they came (within one priority), wakes each at
// its deadline, hands the word straight to the first waiter when its owner gives it back (an
// owner that asks again at once queues behind) and when its owner dies with waiters queued.
//
// Every user may write the file, so this process never reads or writes the word through the
// mapping: only the kernel does, through futex calls that check it and fail with an error code
// on a file someone truncated, where a plain access would fault the process. A word taken does
// not admit anybody to the printer; the file lock beside it does (PrinterLock).
#include "common/safe_handle.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quor::lcl {

class PrinterTurnWord {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Result {
        Taken,
        TimedOut,
        // The word names an owner that no longer exists and left no waiters (it died while
        // nobody waited), or never did.
        OwnerGone,
        // The kernel refuses the word; logged as a warning.
        Unusable,
    };

    // The turn file: a header that says what the file is, then the word.
    static constexpr std::size_t WordOffset = 12;
    static constexpr std::size_t FileSize = 16;
    // A new turn file: the header and a free word.
    static std::string NewFile();

    // Maps the turn file; raises a logged Win32Error when it is not one (its header is not this
    // library's). path names it in messages.
    PrinterTurnWord(common::SafeHandle file, std::string path);
    ~PrinterTurnWord();
    PrinterTurnWord(PrinterTurnWord&& other) noexcept;
    PrinterTurnWord(const PrinterTurnWord&) = delete;
    PrinterTurnWord& operator=(const PrinterTurnWord&) = delete;
    PrinterTurnWord& operator=(PrinterTurnWord&&) = delete;

    // Uncontended, one system call; a deadline that has passed tries once without waiting.
    Result Take(Deadline deadline);
    // Only while the caller holds the printer's file lock: then nobody else clears the word at
    // the same time, and the owner it names does not talk to the printer. Clears a word whose
    // owner is gone and takes it; after Take timed out, also a word still owned by the thread
    // Take began to wait behind, which kept it for the whole wait without the printer (a
    // thread that got the number of a dead owner). True when the word is the caller's now.
    bool TakeOver(bool afterTimeOut);
    // Only by the thread that took it; hands the word to the first waiter. One system call.
    void Give();
    // Unmaps and closes the file: a forked child must not use its parent's.
    void Abandon();

private:
    void* Word() const;
    int TryLock() const;
    // The thread number the word names, read from the file; 0 when it cannot be read.
    std::uint32_t Owner() const;

    common::SafeHandle file;
    std::string path;
    void* mapping;
    std::uint32_t waitedBehind = 0;
};

} // namespace quor::lcl
