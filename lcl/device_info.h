#pragma once
// One printer the library can talk to: filled by the USB enumeration for USB printers and by the
// routing for network printers. The print-queue name also names the printer access lock.
#include <cstdint>
#include <string>

namespace quor::lcl {

// USB vendor and product IDs of the supported models, as the hardware reports them after "VID_"
// and "PID_". These values are the only place the IDs are written down.
enum QUOR_VID : std::uint32_t {
    QUOR_VID_QUOR = 0x2E7A,
};

enum QUOR_PID : std::uint32_t {
    QUOR_PID_TAGPRESS_720 = 0x0720,
    QUOR_PID_TAGPRESS_720_SWIFT = 0x0721,
    QUOR_PID_TAGPRESS_7W = 0x0707,
};

struct DeviceInfo {
    DeviceInfo(QUOR_VID vendorId, QUOR_PID productId, std::wstring usbPrintDevicePath,
               std::wstring printerName)
        : vendorId(vendorId), productId(productId),
          usbPrintDevicePath(std::move(usbPrintDevicePath)), printerName(std::move(printerName))
    {
    }

    QUOR_VID vendorId;
    QUOR_PID productId;
    std::wstring usbPrintDevicePath;
    std::wstring printerName;
};

// The record of a network printer: only the queue (or address) name is read, since it names the
// printer access lock; the IDs are carried as those of the networked model, the Swift.
inline DeviceInfo NetworkPrinterInfo(std::wstring printerName)
{
    return DeviceInfo(QUOR_VID_QUOR, QUOR_PID_TAGPRESS_720_SWIFT, std::wstring(),
                      std::move(printerName));
}

} // namespace quor::lcl
