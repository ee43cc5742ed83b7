#include "common/usb_chunk_writer.h"

#include "common/exception.h"
#include "common/log.h"
#include "common/log_and_throw.h"

namespace quor::common {

void RaiseNoWriteProgress(const std::wstring& devicePath)
{
    Log::LogError(L"UsbPrintDevice::WriteBytes(%s) failed: no progress", devicePath.c_str());
    LogAndThrow(PrintDeviceWriteException(L"Unable to write data to UsbPrint device",
                                          L"UsbPrintDevice::WriteBytes()"));
}

} // namespace quor::common
