/*
 * Splits each list at its commas and hands the pieces to one Collector, which turns a piece into a
 * single address or into the members of an IPv4 range. That one Collector spans all the lists of a
 * call, so the duplicate check and the MaxPrinters cap hold across a repeated option. Every
 * refusal is thrown, so a caller gets the whole list or none of it.
 */
#include "tools/sim/address_list.h"

#include "sim/sim_address.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <algorithm>

namespace tp7xx::sim::program {
namespace {

// Four decimal numbers 0-255 and nothing else, as one 32-bit number.
std::optional<std::uint32_t> ParseIpv4(const std::string& text)
{
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t at = 0;
    while (parts < 4) {
        std::size_t end = at;
        // At most three digits are taken, so std::stoul cannot overflow; the fourth digit of
        // "1234" then fails the test for the dot or for the end of the text.
        while (end < text.size() && end - at < 3 && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == at)
            return std::nullopt;
        const unsigned part = static_cast<unsigned>(std::stoul(text.substr(at, end - at)));
        if (part > 255)
            return std::nullopt;
        value = value << 8 | part;
        ++parts;
        at = end;
        if (parts < 4) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
    }
    if (at != text.size())
        return std::nullopt;
    return value;
}

std::string Ipv4Text(std::uint32_t value)
{
    return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
           std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

class Collector {
public:
    explicit Collector(std::string option) : option(std::move(option)) {}

    void Entry(const std::string& entry)
    {
        const auto dash = entry.find('-');
        if (dash == std::string::npos) {
            SimAddress parsed;
            if (!ParseNumericAddress(entry, 9100, parsed))
                Fail("'" + entry + "' is not a numeric address");
            // The entry is kept as written, and `seen` compares texts.
            Add(entry);
            return;
        }
        const auto first = ParseIpv4(entry.substr(0, dash));
        const auto last = ParseIpv4(entry.substr(dash + 1));
        if (!first || !last)
            Fail("'" + entry + "' is not a range of IPv4 addresses FIRST-LAST");
        if (*last < *first)
            Fail("the range '" + entry + "' runs backwards");
        // The difference is one less than the count, so a difference of 65535 is still accepted as
        // 65536 addresses. Checked before the loop, a huge range is refused without being
        // expanded.
        if (*last - *first >= MaxPrinters)
            Fail("the range '" + entry + "' holds more than " + std::to_string(MaxPrinters) +
                 " addresses");
        for (std::uint64_t value = *first; value <= *last; ++value)
            Add(Ipv4Text(static_cast<std::uint32_t>(value)));
    }

    std::vector<std::string> Take() { return std::move(addresses); }

private:
    void Add(const std::string& address)
    {
        if (!seen.insert(address).second)
            Fail(address + " is named twice");
        if (addresses.size() == MaxPrinters)
            Fail("more than " + std::to_string(MaxPrinters) + " addresses");
        addresses.push_back(address);
    }

    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw CLI::ValidationError(option, reason);
    }

    std::string option;
    std::set<std::string> seen;
    std::vector<std::string> addresses;
};

} // namespace

std::vector<std::string> ExpandAddresses(const std::string& option,
                                         const std::vector<std::string>& lists)
{
    Collector collector(option);
    for (const std::string& list : lists) {
        for (std::size_t at = 0;;) {
            // list.size() stands for "no further comma". The loop ends only after the entry is
            // handled, so the "" behind the comma of "a," is still seen and refused.
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const std::string entry = list.substr(at, comma - at);
            if (entry.empty())
                throw CLI::ValidationError(option, "an empty entry in '" + list + "'");
            collector.Entry(entry);
            if (comma == list.size())
                break;
            at = comma + 1;
        }
    }
    return collector.Take();
}

} // namespace tp7xx::sim::program
