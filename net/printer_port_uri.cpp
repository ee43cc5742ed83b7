#include "net/printer_port_uri.h"

#include "common/quoted_input.h"
#include "common/unicode.h"
#include "net/printer_address.h"

#include <algorithm>

namespace quor {
namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// What follows "scheme:" when the URI is of the given scheme; none otherwise.
std::optional<std::wstring> AfterScheme(const std::wstring& uri, const wchar_t* scheme)
{
    // The scheme to compare with must be given in lower case, because DeviceUriScheme lowers the
    // URI's own.
    if (DeviceUriScheme(uri) != scheme) {
        return std::nullopt;
    }
    return uri.substr(uri.find(L':') + 1);
}

// "//AUTHORITY" up to the path, query or fragment; none without the two slashes.
std::optional<std::wstring> Authority(const std::wstring& hierarchicalPart)
{
    if (hierarchicalPart.compare(0, 2, L"//") != 0) {
        return std::nullopt;
    }
    // The search starts behind the two slashes, which would otherwise end the authority at once:
    // "//host:9100/q" gives "host:9100".
    const std::size_t end = hierarchicalPart.find_first_of(L"/?#", 2);
    return hierarchicalPart.substr(2, end == std::wstring::npos ? std::wstring::npos : end - 2);
}

// The query without its "?" and without a fragment; empty when there is none.
std::wstring Query(const std::wstring& hierarchicalPart)
{
    // The fragment goes first, so a "?" behind a "#" does not start a query.
    const std::size_t fragment = hierarchicalPart.find(L'#');
    const std::wstring beforeFragment = hierarchicalPart.substr(0, fragment);
    const std::size_t question = beforeFragment.find(L'?');
    return question == std::wstring::npos ? std::wstring() : beforeFragment.substr(question + 1);
}

} // namespace

std::wstring DeviceUriScheme(const std::wstring& uri)
{
    const std::size_t colon = uri.find(L':');
    // ":x" and "9a:x" have no scheme, but "printer1:9100" has the scheme "printer1", since digits
    // may follow the first letter.
    if (colon == std::wstring::npos || colon == 0 || !IsAsciiLetter(uri[0])) {
        return std::wstring();
    }
    std::wstring scheme = uri.substr(0, colon);
    for (wchar_t& c : scheme) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != L'+' && c != L'-' && c != L'.') {
            return std::wstring();
        }
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return scheme;
}

SocketUriHost ReadSocketUri(const std::wstring& uri)
{
    SocketUriHost result;
    const auto problem = [&](const std::wstring& what, bool unsupported = false) {
        result.problem = L"the device URI " + common::QuotedInput(uri) + L" " + what;
        result.unsupported = unsupported;
        return result;
    };
    const std::wstring scheme = DeviceUriScheme(uri);
    if (scheme.empty()) {
        return problem(L"is no URI (it has no scheme)");
    }
    if (scheme != L"socket") {
        return problem(L"has the scheme " + common::QuotedInput(scheme) +
                           L": the library reaches a network printer only at socket://HOST "
                           L"(port 9100)",
                       true);
    }
    const auto authority = Authority(uri.substr(uri.find(L':') + 1));
    if (!authority) {
        return problem(L"names no host (socket://HOST)");
    }
    const std::size_t at = authority->rfind(L'@');
    std::wstring hostAndPort;
    if (!PercentDecode(at == std::wstring::npos ? *authority : authority->substr(at + 1),
                       hostAndPort)) {
        return problem(L"has a host that does not decode (percent-encoding or UTF-8)");
    }
    // A URI writes an IPv6 address in brackets; without them its colons would be read as a port.
    if (hostAndPort.compare(0, 1, L"[") != 0 &&
        std::count(hostAndPort.begin(), hostAndPort.end(), L':') > 1) {
        return problem(L"has an IPv6 address without brackets (socket://[ADDRESS])");
    }
    PrinterAddress address;
    std::wstring reason;
    if (!ParsePrinterAddress(hostAndPort, address, reason)) {
        return problem(L"names no usable host: " + reason);
    }
    if (address.port != DefaultPrinterPort) {
        return problem(L"names port " + std::to_wstring(address.port) +
                           L": the printer's protocol runs on port 9100 only",
                       true);
    }
    result.host = address.host;
    return result;
}

std::wstring SocketPrinterHost(const std::wstring& uri) { return ReadSocketUri(uri).host; }

std::optional<std::wstring> UsbSerialNumber(const std::wstring& uri)
{
    const auto rest = AfterScheme(uri, L"usb");
    if (!rest) {
        return std::nullopt;
    }
    const std::wstring query = Query(*rest);
    const std::wstring key = L"serial=";
    std::size_t field = 0;
    // The bound includes query.size(), where compare is still allowed: an empty query or one
    // ending in "&" gets a last pass over an empty field. Then field becomes size + 1 and the loop
    // ends.
    while (field <= query.size()) {
        // Without a further "&" find gives npos, which min turns into the end of the query.
        const std::size_t end = std::min(query.find(L'&', field), query.size());
        if (query.compare(field, key.size(), key) == 0 && field + key.size() <= end) {
            std::wstring serial;
            // In "a=1&serial=X9" the second field starts at 4 and ends at 13; its value starts at
            // 4 + 7 = 11 and is 2 characters long.
            if (!PercentDecode(query.substr(field + key.size(), end - field - key.size()),
                               serial)) {
                return std::nullopt;
            }
            // "serial=" with nothing behind it gives an empty string, which differs from none.
            return serial;
        }
        field = end + 1;
    }
    return std::nullopt;
}

bool PercentDecode(const std::wstring& text, std::wstring& decoded)
{
    // Cleared first, so a failure leaves decoded empty; text and decoded must therefore be
    // different objects.
    decoded.clear();
    const std::string bytes = common::WideToUtf8(text);
    if (common::Utf8ToWide(bytes.data(), bytes.size()) != text) {
        return false; // a code point UTF-8 cannot carry
    }
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            result.push_back(bytes[i]);
            continue;
        }
        // An escape cut off by the end of the text reads as -1 and fails: "%4" is refused like
        // "%4G".
        const int high = i + 1 < bytes.size() ? HexValue(bytes[i + 1]) : -1;
        const int low = i + 2 < bytes.size() ? HexValue(bytes[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        // Escapes give bytes, not characters: %C3%A9 adds two bytes that make one character only
        // when the whole result is converted below.
        result.push_back(static_cast<char>(high * 16 + low));
        // With the loop's own step this passes the whole escape, and the decoded byte is not
        // looked at again: "%2541" gives "%41", not "A".
        i += 2;
    }
    if (result.find('\0') != std::string::npos) {
        return false;
    }
    // Bytes that are not UTF-8 would become U+FFFD: a text that names something else.
    std::wstring wide = common::Utf8ToWide(result.data(), result.size());
    if (common::WideToUtf8(wide) != result) {
        return false;
    }
    decoded = std::move(wide);
    return true;
}

} // namespace quor
