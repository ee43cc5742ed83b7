#pragma once
// Reading the vendor and product ID out of a hardware ID or device instance ID such as
// USB\VID_2E7A&PID_0720\5&1A2B3C&0&1. Used only by the enumeration; a header of its own so the
// parsing is tested on every platform.
#include <cstdint>
#include <string>

namespace quor::lcl {

// The four characters after the first "VID_" and after the first "PID_" (markers matched in
// any letter case), read as hexadecimal up to the first non-hexadecimal character. A missing
// marker gives 0 for that ID, which no supported model uses.
void ExtractVidAndPidFromHardwareId(const std::wstring& hardwareId, std::int32_t& vid,
                                    std::int32_t& pid);

} // namespace quor::lcl
