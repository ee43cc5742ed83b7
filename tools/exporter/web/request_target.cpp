/*
 * Splits a request target into a path and query parameters, then undoes their percent-encoding.
 * DecodeTarget first reduces the absolute form to the origin form, cuts at the separators and only
 * then passes each piece to PercentDecode, so an escaped separator stays data: "/probe?t=a%26b"
 * gives the path "/probe" and the one parameter t with the value "a&b". One malformed escape
 * refuses the whole target.
 */
#include "tools/exporter/web/request_target.h"

#include <charconv>
#include <system_error>

namespace tp7xx::exporter::web {
namespace {

// Two hex digits, as a '%' escape carries them; none for anything else (a sign, a "0x").
std::optional<unsigned> HexByte(std::string_view digits)
{
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars may stop early without an error: "4g" yields 4 with the end at 'g', so the end is
    // compared as well as the error code.
    if (digits.size() != 2 || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const std::optional<unsigned> byte =
                i + 2 < text.size() ? HexByte(text.substr(i + 1, 2)) : std::nullopt;
            if (!byte) {
                return std::nullopt;
            }
            out += static_cast<char>(*byte);
            i += 2;
        } else {
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return out;
}

} // namespace

std::optional<RequestTarget> DecodeTarget(std::string_view target, std::string& why)
{
    // Absolute form, which a client must send to a proxy and a server must take too.
    for (const std::string_view scheme :
         {std::string_view("http://"), std::string_view("https://")}) {
        if (target.substr(0, scheme.size()) == scheme) {
            const std::size_t slash = target.find_first_of("/?", scheme.size());
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
            break;
        }
    }
    if (target.empty() || target.front() != '/') {
        why = "the request target is no path";
        return std::nullopt;
    }
    // Only the first '?' separates; later ones belong to the query.
    const std::size_t mark = target.find('?');
    RequestTarget decoded;
    const auto path = PercentDecode(target.substr(0, mark), false);
    if (!path) {
        why = "the path holds a '%' that is not followed by two hex digits";
        return std::nullopt;
    }
    decoded.path = *path;
    std::string_view query =
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The query shrinks past each '&' before the pair is looked at, so skipping an empty pair,
        // as in "a=1&&b=2", cannot loop forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        // The first '=' separates, so "a=b=c" gives a the value "b=c"; a name without '=' gets an
        // empty value. Repeated names are all kept, in order.
        const std::size_t equals = pair.find('=');
        const auto name = PercentDecode(pair.substr(0, equals), true);
        const auto value = PercentDecode(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!name || !value) {
            why = "the query holds a '%' that is not followed by two hex digits";
            return std::nullopt;
        }
        decoded.query.emplace_back(*name, *value);
    }
    return decoded;
}

} // namespace tp7xx::exporter::web
