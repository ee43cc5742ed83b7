#pragma once
// What the transport says when one of its bounds has passed: the system's text for a time-out.
// Wine has no text for WSAETIMEDOUT, and the transport then names the number.
#include <string>

namespace tp7xx::test {

#ifdef _WIN32
inline const std::wstring TimedOutMessage = L"socket error 10060";
#else
inline const std::wstring TimedOutMessage = L"Connection timed out";
#endif

} // namespace tp7xx::test
