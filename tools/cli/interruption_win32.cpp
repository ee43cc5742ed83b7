/*
 * Counts Ctrl-C and Ctrl-Break in an Interruption through a console handler, which writes the
 * words SetWords last stored. The global state serves one ScopedInterruptHandler at a time.
 */
#include "tools/cli/interruption.h"

#include <windows.h>

#include <mutex>

namespace tp7xx::cli {
namespace {

// The console runs its handler on a thread of its own, so a mutex guards the last words.
Interruption* active = nullptr;
std::mutex wordsMutex;
std::string firstWords;
std::string lastWords;

void WriteToStandardError(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        // FALSE hands the event to the next handler, so closing the console, for one, keeps its
        // usual effect.
        return FALSE;
    }
    Interruption* interruption = active;
    if (interruption == nullptr) {
        return FALSE;
    }
    interruption->Request(event == CTRL_BREAK_EVENT ? "Ctrl-Break" : "Ctrl-C");
    // Held through the writing, so SetWords cannot replace a text while it is being written out.
    std::lock_guard<std::mutex> guard(wordsMutex);
    if (interruption->Requests() == 1) {
        WriteToStandardError(firstWords);
    } else if (!lastWords.empty()) {
        WriteToStandardError(lastWords);
        ExitProcess(1);
    }
    // TRUE ends the handling here; otherwise the default handler would end the process on the
    // first Ctrl-C.
    return TRUE;
}

} // namespace

ScopedInterruptHandler::ScopedInterruptHandler(Interruption& interruption)
{
    active = &interruption;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ScopedInterruptHandler::~ScopedInterruptHandler()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    active = nullptr;
    SetWords({}, {});
}

void ScopedInterruptHandler::SetWords(const std::string& first, const std::string& last)
{
    std::lock_guard<std::mutex> guard(wordsMutex);
    firstWords = first;
    lastWords = last;
}

} // namespace tp7xx::cli
