/*
 * Passes the error's own class name through unchanged as its kind.
 */
#include "native/capi/api_error.h"

namespace quor::capi {

std::wstring KindName(const common::Exception& error) { return error.ExceptionName(); }

} // namespace quor::capi
