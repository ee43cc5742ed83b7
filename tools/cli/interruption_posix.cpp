/*
 * Counts SIGINT and SIGTERM in an Interruption through a process-wide handler, which writes words
 * prepared beforehand. The interruption is published before the handler is installed and cleared
 * after the old handlers are back. As this state is global, only one ScopedInterruptHandler may
 * live at a time.
 */
#include "tools/cli/interruption.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace tp7xx::cli {
namespace {

Interruption* active = nullptr;
// Written while signals are blocked, read in the handler.
struct Words {
    // A fixed buffer keeps allocation out of the handler. Longer text is cut: of 1500 bytes, the
    // first 1024 stay. No terminating null is stored, so length must go with it.
    char text[1024];
    std::size_t length = 0;

    void Set(const std::string& value)
    {
        length = std::min(value.size(), sizeof text);
        std::memcpy(text, value.data(), length);
    }
    void Write() const
    {
        const ssize_t ignored = write(STDERR_FILENO, text, length);
        static_cast<void>(ignored);
    }
};
Words firstWords;
Words lastWords;
struct sigaction previousInt;
struct sigaction previousTerm;

void OnSignal(int signal)
{
    if (active == nullptr) {
        return;
    }
    // Only async-signal-safe calls here.
    active->Request(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    if (active->Requests() == 1) {
        firstWords.Write();
    } else if (lastWords.length > 0) {
        lastWords.Write();
        // Unlike exit, _exit is async-signal-safe; it runs no destructors or atexit functions.
        _exit(1);
    }
}

} // namespace

ScopedInterruptHandler::ScopedInterruptHandler(Interruption& interruption)
{
    active = &interruption;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

ScopedInterruptHandler::~ScopedInterruptHandler()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    active = nullptr;
    SetWords({}, {});
}

void ScopedInterruptHandler::SetWords(const std::string& first, const std::string& last)
{
    // Blocking signals keeps the handler from reading a half-copied text or a length that belongs
    // to the other one.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    firstWords.Set(first);
    lastWords.Set(last);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace tp7xx::cli
