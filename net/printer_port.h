#pragma once
// The address settings of a print queue's port, read where the system keeps them: on Windows the
// registry values of a Standard TCP/IP port, as the port monitor keeps them; on Linux the
// queue's device URI, where a socket:// URI's host is the printer's address (a numeric host is
// its IP address, any other its host name). Used on the stack for one lookup; every failure
// reads as "no value" (0), because a queue without an address is an ordinary answer for the
// routing, not an error.
#include <cstdint>
#include <memory>
#include <string>

namespace quor {

// A port's own address setting, before any resolution, with the reason when it has none: what the
// routing tells people when a queue leads to no network printer.
struct PortAddressSetting {
    std::wstring host;       // the IP address or host name; empty when there is none
    bool isHostName = false; // the host is a name (it still has to be resolved)
    std::wstring problem;    // when host is empty: which port or URI, and what it lacks
    // The port is of a kind the library does not speak to (another URI scheme, another TCP
    // port), not a setting that is merely empty.
    bool unsupported = false;
};

// The IP address value first, the host name when there is none (the order the routing asks in).
PortAddressSetting ReadPortAddress(const std::wstring& portName);

class PrinterPort {
public:
    // Every buffer of this component holds this many wide characters, the terminator included.
    static constexpr std::size_t BufferLength = 260;

    // The port's name: a Windows port name, or a queue's device URI on Linux. A null name, or
    // one whose key path does not fit the buffer, makes both lookups answer 0.
    explicit PrinterPort(const wchar_t* lpszPortName);
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Copies the value into the caller's buffer of BufferLength characters and returns its
    // length; 0 when there is none (an empty value too). On Windows a value that fills the
    // registry read's buffer is cut to 259; on Linux a host of 260 characters or more reads as
    // none, because a cut host name names another host.
    std::int32_t GetIPAddress(wchar_t* lpszIPAddress) const;
    std::int32_t GetHostName(wchar_t* lpszHostName) const;

private:
    // The platform's read of one value ("IPAddress" or "HostName").
    std::int32_t ReadValue(const wchar_t* valueName, wchar_t* output) const;
    // Copies length characters and a terminator into output; the caller has made sure they fit.
    static std::int32_t CopyValue(const wchar_t* value, std::size_t length, wchar_t* output);

    // Windows: the registry path of the port's key below HKEY_LOCAL_MACHINE; null without a port
    // name or when the path does not fit.
    std::unique_ptr<wchar_t[]> keyPath;
    // Linux: the printer's host from the device URI; empty for a URI that names none.
    std::wstring uriHost;
};

} // namespace quor
