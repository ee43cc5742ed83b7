#pragma once
// The USB printers udev knows, each as the node of the kernel's usblp driver (a "usbmisc" device
// named lpN, /dev/usb/lpN) with the vendor ID, product ID and serial number of the USB device
// the node belongs to. Linux only.
#include <cstdint>
#include <string>
#include <vector>

namespace quor::lcl {

struct UsbPrinterNode {
    std::wstring devicePath;    // the node's device file, /dev/usb/lpN
    std::uint32_t vendorId = 0; // 0 when the USB device's idVendor is missing or not hexadecimal
    std::uint32_t productId = 0;
    std::wstring serialNumber; // empty when the USB device reports none
};

// Every usblp node in udev's order; the USB device above each is looked up once, from the node
// itself. A node without a device file or without a USB device above it is left out with a
// warning. When udev cannot be asked, a Win32Error carrying udev's errno is raised and logged,
// source "Printers::GetConnectedPrinters()".
std::vector<UsbPrinterNode> ListUsbPrinterNodes();

} // namespace quor::lcl
