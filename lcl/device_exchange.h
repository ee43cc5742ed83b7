#pragma once
// Writing one command and collecting one fixed-length reply: the two steps every exchange of
// both device classes is made of. The device classes name themselves in the error sources.
#include "common/print_device.h"

#include <cstdint>
#include <vector>

namespace quor::lcl {

// A reader gives up after this many reads in a row that bring nothing: a transport whose read
// completes empty without raising would otherwise keep the host's thread forever.
constexpr int MaxEmptyReadRounds = 100;

// Raises TPException "could not write N bytes; only M bytes were written" with `source` when
// the transport reports fewer bytes than the frame holds.
void WriteFrame(common::ITpPrintDevice& printDevice, const std::vector<std::uint8_t>& frame,
                const wchar_t* source);

// Replaces `buffer` with exactly `length` bytes, asking the transport each round for the
// missing count only. Raises PrintDeviceReadException with `source` after MaxEmptyReadRounds
// empty reads in a row.
void ReadReply(common::ITpPrintDevice& printDevice, std::vector<std::uint8_t>& buffer,
               std::uint64_t length, const wchar_t* source);

} // namespace quor::lcl
