#pragma once
// The tool speaks UTF-8; the library takes wide strings.
#include "common/unicode.h"

#include <string>

namespace tp7xx::cli {

inline std::wstring Wide(const std::string& text)
{
    return quor::common::Utf8ToWide(text.data(), text.size());
}

} // namespace tp7xx::cli
