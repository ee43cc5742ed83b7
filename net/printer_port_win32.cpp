#include "net/printer_port.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace quor {
namespace {

// Closes an opened registry key when the lookup is left.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (key != nullptr) {
            RegCloseKey(key);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool Open(const wchar_t* path)
    {
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS;
    }
    HKEY Get() const { return key; }

private:
    HKEY key = nullptr;
};

} // namespace

std::int32_t PrinterPort::ReadValue(const wchar_t* valueName, wchar_t* output) const
{
    if (!keyPath || output == nullptr) {
        return 0;
    }
    RegistryKey key;
    if (!key.Open(keyPath.get())) {
        return 0;
    }
    wchar_t value[BufferLength] = {};
    DWORD type = REG_SZ;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) != ERROR_SUCCESS) {
        return 0;
    }
    // The registry does not promise a terminator; the buffer's end is one too.
    const std::size_t length = std::min(wcsnlen(value, BufferLength), BufferLength - 1);
    std::wmemcpy(output, value, length);
    output[length] = L'\0';
    return static_cast<std::int32_t>(length);
}

} // namespace quor
