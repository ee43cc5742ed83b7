#include "lcl/discovery/printers_hardware_id.h"

#include <cwchar>
#include <cwctype>

namespace quor::lcl {
namespace {

// The ID in the (at most) four characters after marker; 0 when the marker is missing.
std::int32_t ReadHexAfter(const std::wstring& upperCaseId, const wchar_t* marker)
{
    const auto position = upperCaseId.find(marker);
    if (position == std::wstring::npos) {
        return 0;
    }
    const std::wstring digits = upperCaseId.substr(position + std::wcslen(marker), 4);
    return static_cast<std::int32_t>(std::wcstol(digits.c_str(), nullptr, 16));
}

} // namespace

void ExtractVidAndPidFromHardwareId(const std::wstring& hardwareId, std::int32_t& vid,
                                    std::int32_t& pid)
{
    std::wstring upperCaseId = hardwareId;
    for (auto& c : upperCaseId) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    vid = ReadHexAfter(upperCaseId, L"VID_");
    pid = ReadHexAfter(upperCaseId, L"PID_");
}

} // namespace quor::lcl
