#include "lcl/discovery/printers_udev.h"

#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/discovery/udev_library.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace quor::lcl {
namespace {

constexpr const wchar_t* Source = L"Printers::GetConnectedPrinters()";

// An object of libudev's exists only once the library is loaded, so its deleter finds it loaded.
struct UdevDeleter {
    void operator()(udev* context) const { UdevLibrary::Get()->udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const
    {
        UdevLibrary::Get()->udev_enumerate_unref(enumeration);
    }
    void operator()(udev_device* device) const { UdevLibrary::Get()->udev_device_unref(device); }
};
template <class Object>
using UdevPointer = std::unique_ptr<Object, UdevDeleter>;

std::wstring Wide(const char* text)
{
    return text != nullptr ? common::Utf8ToWide(text, std::strlen(text)) : std::wstring();
}

// libudev answers failures with a negative errno, or null with errno set.
[[noreturn]] void Fail(int error)
{
    common::LogAndThrow(common::Win32Error(static_cast<std::uint32_t>(error), Source));
}

// The kernel writes USB IDs as four hexadecimal digits; anything else names no model.
std::uint32_t UsbId(const UdevLibrary& api, udev_device* usbDevice, const char* attribute)
{
    const char* text = api.udev_device_get_sysattr_value(usbDevice, attribute);
    if (text == nullptr || std::strlen(text) != 4) {
        return 0;
    }
    std::uint32_t id = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        const char digit = *c;
        const int value = digit >= '0' && digit <= '9'   ? digit - '0'
                          : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                          : digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                         : -1;
        if (value < 0) {
            return 0;
        }
        id = id * 16 + static_cast<std::uint32_t>(value);
    }
    return id;
}

// The usblp driver's nodes are lp0, lp1, ...; other usbmisc devices (hiddev0, ...) are not
// printers.
bool IsPrinterNodeName(const char* name)
{
    if (name == nullptr || std::strncmp(name, "lp", 2) != 0 || name[2] == '\0') {
        return false;
    }
    for (const char* c = name + 2; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// The node with what its USB device says; false (with a warning) when it cannot be used.
bool ReadNode(const UdevLibrary& api, udev_device* node, UsbPrinterNode& printer)
{
    const std::wstring syspath = Wide(api.udev_device_get_syspath(node));
    const char* devicePath = api.udev_device_get_devnode(node);
    if (devicePath == nullptr) {
        common::Log::LogWarning(L"Printers::GetConnectedPrinters(): skipped %s; udev knows no "
                                L"device file for it",
                                syspath.c_str());
        return false;
    }
    // Owned by the node: no reference of its own to drop.
    udev_device* usbDevice =
        api.udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
    if (usbDevice == nullptr) {
        common::Log::LogWarning(L"Printers::GetConnectedPrinters(): skipped %s; there is no USB "
                                L"device above it",
                                syspath.c_str());
        return false;
    }
    printer.devicePath = Wide(devicePath);
    printer.vendorId = UsbId(api, usbDevice, "idVendor");
    printer.productId = UsbId(api, usbDevice, "idProduct");
    printer.serialNumber = Wide(api.udev_device_get_sysattr_value(usbDevice, "serial"));
    return true;
}

} // namespace

std::vector<UsbPrinterNode> ListUsbPrinterNodes()
{
    const UdevLibrary* library = UdevLibrary::Get();
    if (library == nullptr) {
        common::LogAndThrow(common::Win32Error(ELIBACC, UdevLibrary::LoadError(), Source));
    }
    const UdevLibrary& api = *library;
    const UdevPointer<udev> context(api.udev_new());
    if (!context) {
        Fail(errno);
    }
    const UdevPointer<udev_enumerate> enumeration(api.udev_enumerate_new(context.get()));
    if (!enumeration) {
        Fail(errno);
    }
    int result = api.udev_enumerate_add_match_subsystem(enumeration.get(), "usbmisc");
    if (result >= 0) {
        result = api.udev_enumerate_scan_devices(enumeration.get());
    }
    if (result < 0) {
        Fail(-result);
    }
    std::vector<UsbPrinterNode> printers;
    for (udev_list_entry* entry = api.udev_enumerate_get_list_entry(enumeration.get());
         entry != nullptr; entry = api.udev_list_entry_get_next(entry)) {
        const UdevPointer<udev_device> node(
            api.udev_device_new_from_syspath(context.get(), api.udev_list_entry_get_name(entry)));
        // A node that went away since the scan is not there any more: nothing to list.
        if (!node || !IsPrinterNodeName(api.udev_device_get_sysname(node.get()))) {
            continue;
        }
        UsbPrinterNode printer;
        if (ReadNode(api, node.get(), printer)) {
            printers.push_back(std::move(printer));
        }
    }
    return printers;
}

} // namespace quor::lcl
