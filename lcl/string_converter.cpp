#include "lcl/string_converter.h"

#include "common/win32_error.h"

namespace quor::lcl {

std::wstring StringConverter::GetErrorAsString(std::int32_t errorID)
{
    return common::ErrorAsString(errorID);
}

} // namespace quor::lcl
