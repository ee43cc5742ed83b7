#include "net/printer_port.h"

#include "common/quoted_input.h"
#include "common/wide_format.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace quor {
namespace {

constexpr wchar_t PortKeyFormat[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\%s";
// Takes off the terminator and the two characters of "%s", which leaves 75. A port name of up to
// 184 characters fits, as 75 + 184 = 259 leaves room for the terminator.
constexpr std::size_t PortKeyPrefixLength = sizeof(PortKeyFormat) / sizeof(wchar_t) - 1 - 2;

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

PrinterPort::PrinterPort(const wchar_t* lpszPortName)
{
    if (lpszPortName == nullptr) {
        return;
    }
    // A cut path would name some other key; a path that does not fit answers nothing instead.
    if (PortKeyPrefixLength + std::wcslen(lpszPortName) >= BufferLength) {
        return;
    }
    keyPath = std::make_unique<wchar_t[]>(BufferLength);
    common::FormatWide(keyPath.get(), BufferLength, PortKeyFormat, lpszPortName);
}

std::int32_t PrinterPort::ReadValue(const wchar_t* valueName, wchar_t* output) const
{
    if (!keyPath || output == nullptr) {
        return 0;
    }
    RegistryKey key;
    if (!key.Open(keyPath.get())) {
        return 0;
    }
    // Zeroed, so data shorter than the buffer is terminated even when the registry stored it
    // without a terminator.
    wchar_t value[BufferLength] = {};
    DWORD type = REG_SZ;
    // In bytes, not characters: the registry call takes the buffer's capacity here and writes back
    // the size of the data.
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) != ERROR_SUCCESS) {
        // A value too large for the buffer fails the query as well, so it reads as none and is not
        // cut.
        return 0;
    }
    // The registry does not promise a terminator; the buffer's end is one too.
    return CopyValue(value, std::min(wcsnlen(value, BufferLength), BufferLength - 1), output);
}

PortAddressSetting ReadPortAddress(const std::wstring& portName)
{
    const PrinterPort port(portName.c_str());
    wchar_t text[PrinterPort::BufferLength] = {};
    PortAddressSetting setting;
    if (port.GetIPAddress(text) > 0) {
        setting.host = text;
    } else if (port.GetHostName(text) > 0) {
        setting.host = text;
        setting.isHostName = true;
    } else {
        setting.problem = L"the port " + common::QuotedInput(portName) +
                          L" has no IP address and no host name (it is no Standard TCP/IP port, "
                          L"or its address setting is empty)";
    }
    return setting;
}

} // namespace quor
