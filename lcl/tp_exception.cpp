#include "lcl/tp_exception.h"

namespace quor::lcl {

std::wstring TPException::ExceptionName() const { return L"TPException"; }
std::wstring PrinterBuzyException::ExceptionName() const { return L"PrinterBuzyException"; }

} // namespace quor::lcl
