/*
 * Ties a registry key under PortsPath to an object's lifetime. The constructor cannot report a
 * failure itself, so Created() has to be checked before Set() is used.
 */
#pragma once
// A Standard TCP/IP port's registry key, made for one test and removed with its values after it.
#include <windows.h>

#include <string>

namespace tp7xx::test {

class PortKey {
public:
    static constexpr wchar_t PortsPath[] =
        L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

    explicit PortKey(std::wstring portName) : path(PortsPath + portName)
    {
        // Also succeeds when the key already exists, and the destructor then deletes that one too.
        created = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr) == ERROR_SUCCESS;
    }
    ~PortKey()
    {
        if (created) {
            RegCloseKey(key);
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        }
    }
    PortKey(const PortKey&) = delete;
    PortKey& operator=(const PortKey&) = delete;

    bool Created() const { return created; }

    bool Set(const wchar_t* name, const std::wstring& value)
    {
        // REG_SZ data is sized in bytes with its terminating null: "abc" is 4 characters, so 8
        // bytes with Windows' two-byte wchar_t.
        const std::size_t characters = value.size() + 1;
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(characters * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

private:
    std::wstring path;
    HKEY key = nullptr;
    bool created = false;
};

} // namespace tp7xx::test
