/*
 * FormatTrace turns an engine event into one line of text, with the frame's bytes shortened by
 * Hex, and PrintLine writes a line to stdout.
 */
#include "tools/sim/trace_printer.h"

#include <cstdio>
#include <mutex>

namespace tp7xx::sim::program {
namespace {

// Print data and firmware blocks can be megabytes; their start is what a reader needs.
constexpr std::size_t HexLimit = 32;

std::string Hex(const Bytes& bytes)
{
    std::string text;
    // Room for the longest cell, a space and two digits, and its terminating null.
    char cell[4];
    for (std::size_t i = 0; i < bytes.size() && i < HexLimit; ++i) {
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
        text += cell;
    }
    if (bytes.size() > HexLimit)
        text += " ...";
    return text;
}

} // namespace

std::string FormatTrace(const TraceEvent& event)
{
    std::string prefix = "[" + std::to_string(event.connection) + "] ";
    switch (event.kind) {
    case TraceEvent::Kind::Begin:
        return prefix + "exchange begins";
    case TraceEvent::Kind::End:
        return prefix + "exchange ends";
    default:
        break;
    }
    // Any other kind is shown as a frame; the reply part is left out when its length is 0.
    std::string line = prefix + "> " + Hex(event.frame) + "  " + event.meaning;
    if (event.replyLength != 0)
        line += "  < " + std::to_string(event.replyLength) + " bytes";
    return line;
}

void PrintLine(const std::string& line)
{
    // The lock covers text, newline and flush together, and the flush makes a line visible at once
    // even through a pipe.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace tp7xx::sim::program
