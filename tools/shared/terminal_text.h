#pragma once
// Text that came from a device or the spooler (a status record's text, a firmware text, a queue,
// port or driver name, a reason that quotes them) is written for people to a terminal, where a
// control character is a command: ESC starts a sequence that sets the window's title or moves
// the cursor, a carriage return overwrites the line, a C1 CSI does what ESC [ does. So every text
// the tool writes for people shows its control characters escaped instead; JSON escapes its own.
#include <string>

namespace tp7xx::cli {

// The UTF-8 text with every control character (C0, DEL, C1) written as an escape:
// "\x1B" for one byte below 0x20 and DEL, "\u009B" for a C1 character. Bytes that are not
// UTF-8 are written as "\xNN" too. Everything else stays as it is.
std::string ShownText(const std::string& text);

} // namespace tp7xx::cli
