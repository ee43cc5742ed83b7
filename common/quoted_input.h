#pragma once
// Outside input quoted in a message, with a bound. A message that quotes what a caller, a file
// or a device gave (a host name, a path, a queue name) must stay a message: a 1 MiB host name
// gives a line of a few hundred characters that says how long the input was, never a 1 MiB
// exception text, log line or reply.
#include <cstddef>
#include <string>

namespace quor::common {

// Characters of an input a message shows whole; a longer input shows this many and an ellipsis.
constexpr std::size_t QuotedInputCharacters = 100;

// 'input' as it is when it has at most QuotedInputCharacters characters, else its first ones
// and its length: 'aaaa…' (1048576 characters). Characters are code points: a shortened text is
// never cut inside one (nor inside a UTF-16 surrogate pair on Windows).
std::wstring QuotedInput(const std::wstring& input);
// The same for UTF-8 text.
std::string QuotedInput(const std::string& utf8);

} // namespace quor::common
