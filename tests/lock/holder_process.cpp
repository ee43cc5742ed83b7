/*
 * The part of the holder's control that is the same on every system: it turns the constructor
 * arguments into a command line for Start and puts lines together from the characters ReadChar
 * delivers. The holder's first line must be "ready", so ReadLine goes through WaitReady before it
 * reads anything else. Text read so far stays in pending between calls.
 */
#include "lock/holder_process.h"

#include "common/unicode.h"

#include <algorithm>

namespace tp7xx::test {

// Keeps any queue name to plain ASCII without spaces or quotes on the command line. For example,
// U+00E9 is the UTF-8 bytes C3 A9 and becomes "c3a9".
std::string HexOfUtf8(const std::wstring& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : quor::common::WideToUtf8(text)) {
        // char may be signed; without the cast, a byte such as C3 would be negative and index
        // outside digits.
        const auto value = static_cast<unsigned char>(byte);
        hex += digits[value >> 4];
        hex += digits[value & 0x0F];
    }
    return hex;
}

namespace {

// The holder's arguments before the queue name.
std::vector<std::string> KindArguments(HolderKind kind)
{
    switch (kind) {
    case HolderKind::Library:
        break;
    case HolderKind::EventPeerOpening:
        return {"--event-peer=open"};
    case HolderKind::EventPeerCreating:
        return {"--event-peer=create"};
    }
    return {};
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

} // namespace

HolderProcess::HolderProcess(const std::wstring& queueName, std::uint32_t holdMs,
                             std::uint32_t waitMs, HolderKind kind)
{
    Start(Joined(KindArguments(kind),
                 {HexOfUtf8(queueName), std::to_string(holdMs), std::to_string(waitMs)}));
}

HolderProcess::HolderProcess(const std::wstring& queueName, std::uint32_t holdMs,
                             std::uint32_t waitMs, const HolderRounds& rounds, HolderKind kind)
{
    Start(Joined(KindArguments(kind),
                 {HexOfUtf8(queueName), std::to_string(holdMs), std::to_string(waitMs),
                  std::to_string(rounds.rounds), rounds.recordPath, std::to_string(rounds.id),
                  std::to_string(rounds.firstWaitMs)}));
}

bool HolderProcess::WaitReady(std::chrono::milliseconds timeout)
{
    // Once true, no further line is read here, so later calls cannot swallow "locked" or another
    // answer.
    if (!ready) {
        ready = ReadAnyLine(timeout) == "ready";
    }
    return ready;
}

std::string HolderProcess::ReadLine(std::chrono::milliseconds timeout)
{
    // One deadline covers both waits: if "ready" takes 3 of 20 seconds, the line after it has 17
    // left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!WaitReady(timeout)) {
        return "";
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return ReadAnyLine(std::max(left, std::chrono::milliseconds(0)));
}

std::string HolderProcess::ReadAnyLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    while (ReadChar(c, deadline)) {
        if (c == '\n') {
            // Swapping empties pending for the next line. On a time-out it is left as it is, so
            // the next call carries on with the same line.
            std::string line;
            line.swap(pending);
            return line;
        }
        // Windows text output ends lines with "\r\n"; dropping the "\r" lets the comparisons with
        // "ready" hold there too.
        if (c != '\r') {
            pending += c;
        }
    }
    return "";
}

} // namespace tp7xx::test
