/*
 * Raises the USB write failure for a chunk that made no progress.
 */
#include "common/usb_chunk_writer.h"

#include "common/usb_print_device_failures.h"

namespace quor::common {

void RaiseNoWriteProgress(const std::wstring& devicePath)
{
    RaiseTransferFailed(UsbWrite, devicePath, FaultKind::NoProgress);
}

} // namespace quor::common
