#include "lock/holder_process.h"

#include "common/unicode.h"

namespace tp7xx::test {

std::string HexOfUtf8(const std::wstring& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : quor::common::WideToUtf8(text)) {
        const auto value = static_cast<unsigned char>(byte);
        hex += digits[value >> 4];
        hex += digits[value & 0x0F];
    }
    return hex;
}

std::string HolderProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    char c = 0;
    while (ReadChar(c, deadline)) {
        if (c == '\n') {
            return line;
        }
        if (c != '\r') {
            line += c;
        }
    }
    return "";
}

} // namespace tp7xx::test
