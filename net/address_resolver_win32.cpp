#include "net/address_resolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace quor {

std::wstring AddressText(const void* socketAddress, std::size_t length)
{
    constexpr DWORD AddressTextLength = 64;
    wchar_t text[AddressTextLength] = {};
    DWORD textLength = AddressTextLength;
    if (WSAAddressToStringW(static_cast<sockaddr*>(const_cast<void*>(socketAddress)),
                            static_cast<DWORD>(length), nullptr, text, &textLength) != 0) {
        return std::wstring();
    }
    return text;
}

bool NarrowHostName(const std::wstring& hostName, std::string& narrow)
{
    narrow.clear();
    if (hostName.empty()) {
        return false;
    }
    // A character the code page lacks must fail the conversion, not turn into a look-alike or
    // "?". The default-character report does not exist for UTF-8, which is the thread's code page
    // on systems set to it; there, invalid input fails by itself.
    BOOL usedDefault = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL* report = &usedDefault;
    int size = WideCharToMultiByte(CP_THREAD_ACP, flags, hostName.c_str(), -1, nullptr, 0, nullptr,
                                   report);
    if (size == 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
        flags = WC_ERR_INVALID_CHARS;
        report = nullptr;
        size = WideCharToMultiByte(CP_THREAD_ACP, flags, hostName.c_str(), -1, nullptr, 0, nullptr,
                                   nullptr);
    }
    if (size <= 1 || usedDefault) {
        return false;
    }
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, flags, hostName.c_str(), -1, converted.data(), size, nullptr,
                        report);
    converted.resize(static_cast<std::size_t>(size) - 1);
    narrow = std::move(converted);
    return true;
}

} // namespace quor
