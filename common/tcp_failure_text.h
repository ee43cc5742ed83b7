#pragma once
// The words of the TCP transport's failures (TcpPrintDevice), for its own errors and for an
// exchange that runs the same steps on an event loop (the fleet engine), so that a fault reads the
// same whichever of the two met it.
#include <cstdint>
#include <string>

namespace quor::common {

// The system's text for a socket error; its number where the system has no text (Wine has none
// for a time-out), so that a message never comes out empty. A call that the descriptor limit
// stopped says which limit and how to raise it.
std::wstring SocketErrorText(int error);

// "connection closed by the printer after N of M bytes"
std::wstring ClosedByPrinterText(std::uint64_t received, std::uint64_t total);

// A reply whose wait ended with `error`: one whose time ran out after part of it came says how
// much came ("no complete reply within T ms; N of M bytes arrived"), since a printer that
// answered in part did answer; otherwise the system's text.
std::wstring UnfinishedReplyText(int error, std::uint64_t received, std::uint64_t total,
                                 std::uint32_t timeoutMs);

// "connection took no more bytes after N of M bytes"
std::wstring TookNoMoreBytesText(std::uint64_t sent, std::uint64_t total);

} // namespace quor::common
