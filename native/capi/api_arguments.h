#pragma once
// The checks every C function makes of its arguments before anything else is done; each raises
// ApiError INVALID_ARGUMENT naming the argument.
#include <string>

namespace quor::capi {

void Require(const void* pointer, const char* name);
// A name that is not valid UTF-8 would reach the system altered and could name another queue
// or path; it is refused, as an empty one is.
std::wstring TextArgument(const char* text, const char* name);

} // namespace quor::capi
