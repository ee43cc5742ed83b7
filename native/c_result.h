#pragma once
// The currency's result codes as the C headers hand them out: tp7xx_result of tp7xx.h, the
// C API's functions and the host entry points' last failure. The numbers are the same, checked
// here at compile time, so a code crosses the boundary unchanged.
#include "native/export/tp7xx.h"
#include "route/failure.h"

namespace quor::native {

static_assert(static_cast<int>(ResultCode::Ok) == TP7XX_OK);
static_assert(static_cast<int>(ResultCode::InvalidArgument) == TP7XX_ERROR_INVALID_ARGUMENT);
static_assert(static_cast<int>(ResultCode::NotFound) == TP7XX_ERROR_NOT_FOUND);
static_assert(static_cast<int>(ResultCode::Busy) == TP7XX_ERROR_BUSY);
static_assert(static_cast<int>(ResultCode::Timeout) == TP7XX_ERROR_TIMEOUT);
static_assert(static_cast<int>(ResultCode::Connection) == TP7XX_ERROR_CONNECTION);
static_assert(static_cast<int>(ResultCode::Io) == TP7XX_ERROR_IO);
static_assert(static_cast<int>(ResultCode::NotReady) == TP7XX_ERROR_NOT_READY);
static_assert(static_cast<int>(ResultCode::NotSupported) == TP7XX_ERROR_NOT_SUPPORTED);
static_assert(static_cast<int>(ResultCode::OutOfMemory) == TP7XX_ERROR_OUT_OF_MEMORY);
static_assert(static_cast<int>(ResultCode::System) == TP7XX_ERROR_SYSTEM);
static_assert(static_cast<int>(ResultCode::Internal) == TP7XX_ERROR_INTERNAL);
static_assert(static_cast<int>(ResultCode::NotAStatusRecord) == TP7XX_ERROR_NOT_A_STATUS_RECORD);
static_assert(static_cast<int>(ResultCode::AccessDenied) == TP7XX_ERROR_ACCESS_DENIED);
static_assert(static_cast<int>(ResultCode::SpoolerUnavailable) == TP7XX_ERROR_SPOOLER_UNAVAILABLE);

constexpr int CResult(ResultCode code) { return static_cast<int>(code); }
// A tp7xx_result the C API names itself (TP7XX_ERROR_...).
constexpr ResultCode CodeOfCResult(int result) { return static_cast<ResultCode>(result); }

} // namespace quor::native
