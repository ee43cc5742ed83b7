#pragma once
// The printers' addresses as --tcp and --at name them: comma-separated numeric addresses and
// IPv4 ranges FIRST-LAST (both ends included, counted through every octet, so
// 127.0.0.250-127.0.1.5 is eight addresses), the option repeatable.
#include <cstddef>
#include <string>
#include <vector>

namespace tp7xx::sim::program {

// More printers than one process is meant to serve: a range that runs this far is a typo.
constexpr std::size_t MaxPrinters = 65536;

// Every address, in the order given. Throws CLI::ValidationError naming `option` for an entry
// that is not a numeric address, a range of anything but IPv4 or one that runs backwards, an
// address named twice, or more than MaxPrinters addresses.
std::vector<std::string> ExpandAddresses(const std::string& option,
                                         const std::vector<std::string>& lists);

} // namespace tp7xx::sim::program
