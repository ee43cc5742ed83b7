#include "lcl/discovery/device_info_set.h"

#include "common/log.h"
#include "common/win32_error.h"
#include "lcl/discovery/setup_api.h"

namespace quor::common {

DeviceInfoSet::~DeviceInfoSet()
{
    // A set that failed to open is INVALID_HANDLE_VALUE: there is nothing to destroy.
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return;
    }
    if (!setupApi.SetupDiDestroyDeviceInfoList(h)) {
        const std::uint32_t error = Win32Error::LastError();
        Log::LogWarning(L"DeviceInfoSet::~DeviceInfoSet() SetupDiDestroyDeviceInfoList failed: %s",
                        Win32Error::GetWin32ErrorText(error).c_str());
    }
}

} // namespace quor::common
