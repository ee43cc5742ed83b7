#pragma once
// libudev, loaded when USB printers are first listed and not when the program starts (as
// libcups is, cups_library.h): a status by address, a queue over the network, --version and
// Python's import never need it. The functions' types are taken from libudev.h. Linux only.
#include <libudev.h>

#include <memory>
#include <string>

namespace quor::lcl {

#define TP7XX_UDEV_FUNCTIONS(X)                                                                    \
    X(udev_device_get_devnode)                                                                     \
    X(udev_device_get_parent_with_subsystem_devtype)                                               \
    X(udev_device_get_sysattr_value)                                                               \
    X(udev_device_get_sysname)                                                                     \
    X(udev_device_get_syspath)                                                                     \
    X(udev_device_new_from_syspath)                                                                \
    X(udev_device_unref)                                                                           \
    X(udev_enumerate_add_match_subsystem)                                                          \
    X(udev_enumerate_get_list_entry)                                                               \
    X(udev_enumerate_new)                                                                          \
    X(udev_enumerate_scan_devices)                                                                 \
    X(udev_enumerate_unref)                                                                        \
    X(udev_list_entry_get_name)                                                                    \
    X(udev_list_entry_get_next)                                                                    \
    X(udev_new)                                                                                    \
    X(udev_unref)

class UdevLibrary {
public:
    // The SONAME of the library Debian's libudev1 ships.
    static constexpr const char* SharedObject = "libudev.so.1";

    // The process's libudev, loaded once by the first call from any thread; null when it
    // cannot be loaded, and LoadError() says why: "the udev library libudev.so.1 cannot be
    // loaded (...); ...".
    static const UdevLibrary* Get();
    static const std::wstring& LoadError();

    // A library of the given file name for the caller alone; null with `error` set when it
    // cannot be loaded or lacks a function.
    static std::unique_ptr<UdevLibrary> Load(const char* fileName, std::wstring& error);

// The member takes the function's own name, which no parentheses may enclose.
#define TP7XX_UDEV_MEMBER(name)                                                                    \
    decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    TP7XX_UDEV_FUNCTIONS(TP7XX_UDEV_MEMBER)
#undef TP7XX_UDEV_MEMBER
};

} // namespace quor::lcl
