#pragma once
// A CUPS queue's device URI, which on Linux is what a port name is on Windows:
// "socket://HOST[:PORT]" for a printer on the network, "usb://MAKE/MODEL?serial=..." for one on
// USB. A device URI is whatever an administrator gave lpadmin, so it is read defensively: a text
// that is not plainly one of these forms names no printer, and nothing in it is ever handed on
// still percent-encoded or cut short.
#include <optional>
#include <string>

namespace quor {

// The scheme in lower case (schemes ignore letter case); empty when the text does not begin
// with one ("letter *(letter / digit / + / - / .)" and ":").
std::wstring DeviceUriScheme(const std::wstring& uri);

// The printer's host in a socket:// URI, as the resolver takes it: a dotted IPv4 address, an
// IPv6 address without its brackets, or a host name, percent-decoded. User information before
// the host and a path, query or fragment after it are passed over, as CUPS's socket backend
// does. Empty for another scheme, a port other than 9100 (the only port the library speaks
// to), an empty host, an IPv6 address without brackets, bad percent-encoding or decoded bytes
// that are not UTF-8, and a host text no host has (see ParsePrinterAddress).
std::wstring SocketPrinterHost(const std::wstring& uri);

// SocketPrinterHost with the reason when there is no host, for messages that must say which URI
// and what in it the library cannot use.
struct SocketUriHost {
    std::wstring host;        // empty when the URI gives none
    std::wstring problem;     // why not: "the device URI 'ipp://...' has the scheme 'ipp', ..."
    bool unsupported = false; // another scheme, or a port other than 9100: a kind of printer
                              // connection the library does not speak, not a broken setting
};
SocketUriHost ReadSocketUri(const std::wstring& uri);

// The percent-decoded value of the first "serial" field in the query of a usb:// URI. None for
// another scheme, a query without the field, or a value that does not decode.
std::optional<std::wstring> UsbSerialNumber(const std::wstring& uri);

// Decodes %XX escapes over the text's UTF-8 bytes. False for a "%" not followed by two
// hexadecimal digits and for decoded bytes that are not UTF-8 (or hold a zero byte).
bool PercentDecode(const std::wstring& text, std::wstring& decoded);

} // namespace quor
