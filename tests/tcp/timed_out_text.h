#pragma once
// The message a time-out of the transport carries: the system's text for the time-out error, or
// its number where the system has no text for it (Wine).
#include "common/socket_layer.h"
#include "lcl/string_converter.h"

#include <string>

namespace tp7xx::test {

inline std::wstring TimedOutText()
{
    const int code = quor::common::sockets::TimedOutError();
    const std::wstring text = quor::lcl::StringConverter::GetErrorAsString(code);
    return text.empty() ? L"socket error " + std::to_wstring(code) : text;
}

} // namespace tp7xx::test
