#include "common/fault_text.h"

#include "common/descriptor_limit.h"
#include "common/win32_error.h"

namespace quor::common {
namespace {

std::wstring Progress(const Fault& fault)
{
    return L"after " + std::to_wstring(fault.done) + L" of " + std::to_wstring(fault.total) +
           L" bytes";
}

} // namespace

std::wstring SocketErrorText(int error)
{
    const std::wstring text = ErrorAsString(error);
    const std::wstring said = text.empty() ? L"socket error " + std::to_wstring(error) : text;
    return IsDescriptorLimitError(error) ? said + L" (" + DescriptorLimitText(error) + L")" : said;
}

std::wstring FaultText(const Fault& fault)
{
    switch (fault.kind) {
    case FaultKind::TimedOut:
        if (fault.step == FaultStep::Receive && fault.done > 0) {
            return L"no complete reply within " + std::to_wstring(fault.boundMs) + L" ms; " +
                   std::to_wstring(fault.done) + L" of " + std::to_wstring(fault.total) +
                   L" bytes arrived";
        }
        break;
    case FaultKind::ClosedByPrinter:
        return L"connection closed by the printer " + Progress(fault);
    case FaultKind::TookNoMoreBytes:
        return L"connection took no more bytes " + Progress(fault);
    case FaultKind::NoDescriptorCameFree:
        return L"no descriptor came free within " + std::to_wstring(fault.boundMs) + L" ms (" +
               DescriptorLimitText(fault.systemError) + L")";
    case FaultKind::InvalidAddress:
        return L"invalid printer address";
    case FaultKind::InvalidPort:
        return L"invalid printer port 0";
    case FaultKind::HungUp:
        return L"the device hung up";
    case FaultKind::NoProgress:
        return L"no progress";
    case FaultKind::RoundTimeLimit:
        return L"the round's time limit of " + std::to_wstring(fault.boundMs) +
               L" ms ran out first";
    case FaultKind::None:
    case FaultKind::Busy:
    case FaultKind::NotAStatusRecord:
    case FaultKind::Internal:
        return std::wstring();
    default:
        break;
    }
    return SocketErrorText(fault.systemError);
}

} // namespace quor::common
