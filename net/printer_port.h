#pragma once
// The address settings of a Standard TCP/IP port, as the port monitor keeps them in the
// registry. Used on the stack for one lookup; every failure reads as "no value" (0), because a
// queue without an address is an ordinary answer for the routing, not an error.
#include <cstdint>
#include <memory>

namespace quor {

class PrinterPort {
public:
    // Every buffer of this component holds this many wide characters, the terminator included.
    static constexpr std::size_t BufferLength = 260;

    // A null name, or one whose key path does not fit the buffer, makes both lookups answer 0.
    explicit PrinterPort(const wchar_t* lpszPortName);
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Copies the value into the caller's buffer of BufferLength characters and returns its
    // length; 0 when there is none (an empty value too). A longer value is cut to 259.
    std::int32_t GetIPAddress(wchar_t* lpszIPAddress) const;
    std::int32_t GetHostName(wchar_t* lpszHostName) const;

private:
    // The registry read itself; only the platform knows a registry.
    std::int32_t ReadValue(const wchar_t* valueName, wchar_t* output) const;

    std::unique_ptr<wchar_t[]> keyPath;
};

} // namespace quor
