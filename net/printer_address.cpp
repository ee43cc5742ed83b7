#include "net/printer_address.h"

#include "common/quoted_input.h"
#include "common/socket_layer.h"
#include "net/network_info.h"

#include <cwctype>
#include <vector>

namespace quor {
namespace {

using common::QuotedInput;

// The null character counts as a control character, so a host with one inside is refused too.
bool IsForbiddenHostCharacter(wchar_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) || std::iswcntrl(static_cast<wint_t>(c)) ||
           c == L'/' || c == L'@' || c == L'?' || c == L'#' || c == L'\\' || c == L'[' || c == L']';
}

bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHexDigit(wchar_t c)
{
    return IsDecimalDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// One part between dots as an old resolver reads a number: decimal, octal behind "0", hex behind
// "0x". An empty part counts too ("1.2.3." is no name either).
bool IsNumberPart(const std::wstring& part)
{
    // "0x" with no digits after it also counts as a number, so "0x.0.0.1" is refused and not
    // looked up as a name.
    if (part.size() >= 2 && part[0] == L'0' && (part[1] == L'x' || part[1] == L'X')) {
        for (std::size_t i = 2; i < part.size(); ++i) {
            if (!IsHexDigit(part[i])) {
                return false;
            }
        }
        return true;
    }
    // The digits 8 and 9 pass even behind a leading zero: "09" is a number part here and is
    // refused later as an octet.
    for (const wchar_t c : part) {
        if (!IsDecimalDigit(c)) {
            return false;
        }
    }
    return true;
}

// Gives one part more than there are dots, empty ones included: "1.2.3." becomes "1", "2", "3" and
// "". An empty text gives one empty part.
std::vector<std::wstring> DotParts(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t dot = text.find(L'.', begin);
        parts.push_back(text.substr(begin, dot == std::wstring::npos ? dot : dot - begin));
        if (dot == std::wstring::npos) {
            return parts;
        }
        begin = dot + 1;
    }
}

// "0" to "255" without a leading zero.
bool IsDecimalOctet(const std::wstring& part)
{
    // The limit of three digits also keeps the sum below at 999 or less, so it cannot overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == L'0')) {
        return false;
    }
    unsigned value = 0;
    for (const wchar_t c : part) {
        if (!IsDecimalDigit(c)) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value <= 255;
}

bool ParsePort(const std::wstring& text, std::uint16_t& port, std::wstring& reason)
{
    std::uint32_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9' || value > 65535) {
            value = 0;
            break;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    if (text.empty() || value == 0 || value > 65535) {
        reason = L"port " + QuotedInput(text) + L" is not a number from 1 to 65535";
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool CheckHost(const std::wstring& host, std::wstring& reason)
{
    if (host.empty()) {
        reason = L"no host given";
        return false;
    }
    for (const wchar_t c : host) {
        if (IsForbiddenHostCharacter(c)) {
            reason = QuotedInput(host) + L" is no host name or address";
            return false;
        }
    }
    return true;
}

// A numeric address as the transport reads it (sockets::ParseNumericAddress).
bool IsNumeric(const std::wstring& host)
{
    common::sockets::SocketLibrary library;
    if (library.Start() != 0) {
        return false;
    }
    common::sockets::SocketAddress record;
    return common::sockets::ParseNumericAddress(host, DefaultPrinterPort, record);
}

bool IsNumericIPv6(const std::wstring& host)
{
    return host.find(L':') != std::wstring::npos && IsNumeric(host);
}

bool ParseBracketed(const std::wstring& text, PrinterAddress& address, std::wstring& reason)
{
    const std::size_t close = text.find(L']');
    if (close == std::wstring::npos) {
        reason = QuotedInput(text) + L" has no closing ']'";
        return false;
    }
    const std::wstring host = text.substr(1, close - 1);
    const std::wstring rest = text.substr(close + 1);
    if (!CheckHost(host, reason)) {
        return false;
    }
    if (!IsNumericIPv6(host)) {
        reason = QuotedInput(host) + L" in brackets is no IPv6 address";
        return false;
    }
    if (!rest.empty() && (rest[0] != L':' || !ParsePort(rest.substr(1), address.port, reason))) {
        if (rest[0] != L':') {
            reason = L"unexpected text after ']' in " + QuotedInput(text);
        }
        return false;
    }
    address.host = host;
    return true;
}

} // namespace

bool IsRefusedIPv4Text(const std::wstring& host)
{
    if (host.empty()) {
        return false;
    }
    const std::vector<std::wstring> parts = DotParts(host);
    for (const std::wstring& part : parts) {
        if (!IsNumberPart(part)) {
            return false; // a name: it holds something that is no number
        }
    }
    if (parts.size() != 4) {
        return true;
    }
    for (const std::wstring& part : parts) {
        if (!IsDecimalOctet(part)) {
            return true;
        }
    }
    return false;
}

std::wstring RefusedIPv4Reason(const std::wstring& host)
{
    return QuotedInput(host) +
           L" is no IPv4 address: an address of numbers and dots is four decimal numbers from 0 "
           L"to 255 (no shorthand, octal or hex forms)";
}

bool ParsePrinterAddress(const std::wstring& text, PrinterAddress& address, std::wstring& reason)
{
    address = PrinterAddress{};
    if (!text.empty() && text[0] == L'[') {
        return ParseBracketed(text, address, reason);
    }
    const std::size_t colon = text.find(L':');
    const bool bareIPv6 =
        colon != std::wstring::npos && text.find(L':', colon + 1) != std::wstring::npos;
    if (bareIPv6) {
        if (!CheckHost(text, reason)) {
            return false;
        }
        if (!IsNumericIPv6(text)) {
            reason = QuotedInput(text) + L" is no IPv6 address (write [ADDRESS]:PORT for a port)";
            return false;
        }
        address.host = text;
        return true;
    }
    const std::wstring host = text.substr(0, colon);
    if (!CheckHost(host, reason)) {
        return false;
    }
    if (IsRefusedIPv4Text(host)) {
        reason = RefusedIPv4Reason(host);
        return false;
    }
    if (colon != std::wstring::npos && !ParsePort(text.substr(colon + 1), address.port, reason)) {
        return false;
    }
    address.host = host;
    return true;
}

std::wstring ResolvePrinterHost(const std::wstring& host)
{
    if (host.empty() || host.find(L'\0') != std::wstring::npos || IsRefusedIPv4Text(host)) {
        return std::wstring();
    }
    if (IsNumeric(host)) {
        return host;
    }
    std::string narrow;
    if (!NarrowHostName(host, narrow)) {
        return std::wstring();
    }
    std::vector<ResolvedAddress> addresses;
    std::wstring ipv4;
    std::wstring ipv6;
    if (!ResolveAddresses(narrow.c_str(), addresses) ||
        !KeepFirstAddresses(addresses, 1, ipv4, ipv6)) {
        return std::wstring();
    }
    return ChooseAddress(ipv4, ipv6);
}

} // namespace quor
