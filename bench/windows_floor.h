#pragma once
// The operating-system work a networked status call must do on Windows, written with bare
// calls: the floor of tp7xx_get_status(queue, isNetworked = 1). Each step is a function of its
// own, so that a benchmark can time the steps apart and set them against the library's.
#include <cstdint>
#include <string>

namespace tp7xx::bench::windows {

constexpr std::uint16_t PrinterPort = 9100;
constexpr int RecordLength = 32;

// The queue's port name: OpenPrinterW, GetPrinterW level 2 (size, then data), ClosePrinter.
bool SpoolerLookup(const std::wstring& queue, std::wstring& port);
// The port's "IPAddress" value: RegOpenKeyExW, RegQueryValueExW, RegCloseKey.
bool PortAddress(const std::wstring& port, std::wstring& address);
// One getaddrinfo and its freeaddrinfo; the socket library must be started. The first IPv4
// address, in network order.
bool Resolve(const std::wstring& address, std::uint32_t& ipv4);
// The printer access lock's kernel work as every call of a program that knows only the event
// does it: the named event opened or made with its null DACL, waited for, set and closed.
bool LockEvent(const std::wstring& eventName);
// socket, blocking connect, send 1B 41 00, receive 32, closesocket; socket library started.
bool BareExchange(std::uint32_t ipv4, std::uint8_t* record);
// The whole floor: spooler, port key, one socket library start-up around one resolution and the
// exchange, the lock around the exchange.
bool FloorStatus(const std::wstring& queue, const std::wstring& eventName, std::uint8_t* record);

// Pieces of what the library does beyond the floor, for the breakdown.
// WSAStartup + WSACleanup.
void SocketLibraryStartAndCleanup();
// The exchange with the library's connect: non-blocking connect, select, back to blocking, both
// socket time-outs set; socket library started.
bool GuardedExchange(std::uint32_t ipv4, std::uint8_t* record);
// WSAAddressToStringW of the address; socket library started.
bool AddressText(std::uint32_t ipv4);
// What the library's connect adds, call by call, on a fresh socket (socket library started):
// nothing (socket + closesocket only), blocking off and on again (2 ioctlsocket), both time-outs
// (2 setsockopt).
enum class SocketCalls { None, BlockingOffAndOn, BothTimeouts };
bool OnFreshSocket(SocketCalls calls);

// The far end, for a process of its own: accepts one connection at a time on address:9100,
// reads 3 bytes, answers 32 bytes, closes; runs until the process ends.
int Serve(const std::wstring& address);

} // namespace tp7xx::bench::windows
