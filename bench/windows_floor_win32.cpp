#include "bench/windows_floor.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winspool.h>

#include <vector>

namespace tp7xx::bench::windows {
namespace {

const wchar_t* const PortsKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
const std::uint8_t StatusRequest[] = {0x1B, 0x41, 0x00};

// The lock event's descriptor, as every program that uses the lock makes it: a null DACL.
PSECURITY_DESCRIPTOR ProcessDescriptor()
{
    static SECURITY_DESCRIPTOR descriptor = [] {
        SECURITY_DESCRIPTOR built{};
        InitializeSecurityDescriptor(&built, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&built, TRUE, nullptr, FALSE);
        return built;
    }();
    return &descriptor;
}

sockaddr_in PrinterAddress(std::uint32_t ipv4)
{
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = htons(PrinterPort);
    // The address is already in network order, as Resolve delivers it; only the port needs htons.
    record.sin_addr.s_addr = ipv4;
    return record;
}

// TCP may deliver the record in pieces, so the loop adds them up: 20 bytes and then 12 complete a
// record of 32. A close by the peer (0) or an error fails the whole read, even when part of the
// data is already in the buffer.
bool ReceiveAll(SOCKET socket, std::uint8_t* buffer, int size)
{
    int done = 0;
    while (done < size) {
        const int count =
            recv(socket, reinterpret_cast<char*>(buffer) + done, size - done, MSG_WAITALL);
        if (count <= 0) {
            return false;
        }
        done += count;
    }
    return true;
}

bool SendAll(SOCKET socket, const std::uint8_t* data, int size)
{
    int done = 0;
    while (done < size) {
        // send may accept fewer bytes than offered, so the next round continues from where it
        // stopped.
        const int count = send(socket, reinterpret_cast<const char*>(data) + done, size - done, 0);
        if (count <= 0) {
            return false;
        }
        done += count;
    }
    return true;
}

bool Exchange(SOCKET socket, std::uint8_t* record)
{
    return SendAll(socket, StatusRequest, sizeof StatusRequest) &&
           ReceiveAll(socket, record, RecordLength);
}

bool ConnectGuarded(SOCKET socket, const sockaddr_in& target)
{
    u_long nonBlocking = 1;
    // A blocking connect would wait as long as the system likes; in non-blocking mode it returns
    // at once and select sets the bound.
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) ==
        SOCKET_ERROR) {
        // WSAEWOULDBLOCK only means that the connect is under way; any other error is final.
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            return false;
        }
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        // Windows reports a failed connect through the exception set, not the writable one, so
        // both sets have to be watched.
        FD_SET(socket, &failed);
        timeval bound{10, 0};
        // Winsock ignores the first argument. A result of 0 means that the 10 seconds ran out.
        if (select(0, nullptr, &writable, &failed, &bound) != 1 || FD_ISSET(socket, &failed)) {
            return false;
        }
    }
    // Back to blocking mode, because SendAll and ReceiveAll treat a would-block error as a
    // failure.
    nonBlocking = 0;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    // Windows takes these time-outs as a DWORD in milliseconds, so this is 10 seconds for each
    // send or receive.
    const DWORD timeout = 10000;
    const auto* value = reinterpret_cast<const char*>(&timeout);
    return setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, value, sizeof timeout) == 0 &&
           setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, value, sizeof timeout) == 0;
}

} // namespace

bool SpoolerLookup(const std::wstring& queue, std::wstring& port)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(queue.c_str()), &printer, nullptr)) {
        return false;
    }
    DWORD needed = 0;
    // Called without a buffer, this fails by design and only reports the size needed; if that
    // stays 0, the lookup counts as failed.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    const bool found = needed != 0 && GetPrinterW(printer, 2, buffer.data(), needed, &needed);
    if (found) {
        // The name lies inside the buffer, so it is copied into the string before the buffer goes
        // away.
        port = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pPortName;
    }
    ClosePrinter(printer);
    return found;
}

bool PortAddress(const std::wstring& port, std::wstring& address)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (PortsKey + port).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    wchar_t value[260] = {};
    // One character is held back: the registry may store text without a terminator, and the zeroed
    // last element then still ends the string.
    DWORD size = sizeof value - sizeof(wchar_t);
    const bool found = RegQueryValueExW(key, L"IPAddress", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    address = value;
    return found && !address.empty();
}

bool Resolve(const std::wstring& address, std::uint32_t& ipv4)
{
    addrinfoW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfoW* found = nullptr;
    if (GetAddrInfoW(address.c_str(), nullptr, &hints, &found) != 0) {
        return false;
    }
    bool have = false;
    // AF_UNSPEC also allows IPv6 results, so the loop passes over them until the first IPv4 entry.
    // When there is none, ipv4 stays untouched and the result is false.
    for (const addrinfoW* entry = found; entry != nullptr && !have; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            have = true;
        }
    }
    FreeAddrInfoW(found);
    return have;
}

bool LockEvent(const std::wstring& eventName)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, ProcessDescriptor(), FALSE};
    // Without the manual-reset flag the event resets itself when a wait succeeds, so it lets one
    // holder in at a time. It is created signalled, so the first caller does not block; if the
    // name already exists, that event is opened and its state is kept.
    HANDLE event = CreateEventExW(&attributes, eventName.c_str(), CREATE_EVENT_INITIAL_SET,
                                  SYNCHRONIZE | EVENT_MODIFY_STATE);
    if (event == nullptr) {
        return false;
    }
    const bool taken = WaitForSingleObject(event, 5000) == WAIT_OBJECT_0;
    // Only a successful wait took the signal, so only then is it given back; after a time-out of 5
    // seconds the lock belongs to someone else.
    if (taken) {
        SetEvent(event);
    }
    CloseHandle(event);
    return taken;
}

bool BareExchange(std::uint32_t ipv4, std::uint8_t* record)
{
    const sockaddr_in target = PrinterAddress(ipv4);
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return false;
    }
    const bool done =
        connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
        Exchange(socket, record);
    // The socket is closed whether or not the connect or the exchange succeeded.
    closesocket(socket);
    return done;
}

bool FloorStatus(const std::wstring& queue, const std::wstring& eventName, std::uint8_t* record)
{
    std::wstring port;
    std::wstring address;
    // Both lookups need no sockets, so a failure here returns before the socket library is started
    // and leaves nothing to undo.
    if (!SpoolerLookup(queue, port) || !PortAddress(port, address)) {
        return false;
    }
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    std::uint32_t ipv4 = 0;
    bool done = Resolve(address, ipv4);
    if (done) {
        // These are LockEvent's steps written out, because the exchange has to lie between the
        // wait and the set.
        SECURITY_ATTRIBUTES attributes{sizeof attributes, ProcessDescriptor(), FALSE};
        HANDLE event = CreateEventExW(&attributes, eventName.c_str(), CREATE_EVENT_INITIAL_SET,
                                      SYNCHRONIZE | EVENT_MODIFY_STATE);
        // The short circuit keeps the exchange from running unless the event exists and the wait
        // succeeded.
        done = event != nullptr && WaitForSingleObject(event, 5000) == WAIT_OBJECT_0 &&
               BareExchange(ipv4, record);
        if (event != nullptr) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    // Balances the successful WSAStartup above, also when the resolution or the exchange failed.
    WSACleanup();
    return done;
}

void SocketLibraryStartAndCleanup()
{
    WSADATA data{};
    // WSACleanup may only follow a start-up that succeeded.
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0) {
        WSACleanup();
    }
}

bool GuardedExchange(std::uint32_t ipv4, std::uint8_t* record)
{
    const sockaddr_in target = PrinterAddress(ipv4);
    const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return false;
    }
    const bool done = ConnectGuarded(socket, target) && Exchange(socket, record);
    // The result is already settled in done, so a shutdown that fails on an unconnected socket
    // changes nothing.
    shutdown(socket, SD_BOTH);
    closesocket(socket);
    return done;
}

bool AddressText(std::uint32_t ipv4)
{
    sockaddr_in address = PrinterAddress(ipv4);
    // With port 0 the text holds the address alone; otherwise ":9100" would be appended.
    address.sin_port = 0;
    wchar_t text[64] = {};
    DWORD length = 64;
    return WSAAddressToStringW(reinterpret_cast<sockaddr*>(&address), sizeof address, nullptr, text,
                               &length) == 0;
}

bool OnFreshSocket(SocketCalls calls)
{
    const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return false;
    }
    bool done = true;
    if (calls == SocketCalls::BlockingOffAndOn) {
        u_long nonBlocking = 1;
        done = ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
        nonBlocking = 0;
        // The call stands before "&& done" so that it runs even when the first one failed; the
        // other order would skip it and time only one call.
        done = ioctlsocket(socket, FIONBIO, &nonBlocking) == 0 && done;
    } else if (calls == SocketCalls::BothTimeouts) {
        const DWORD timeout = 10000;
        const auto* value = reinterpret_cast<const char*>(&timeout);
        done = setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, value, sizeof timeout) == 0 &&
               setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, value, sizeof timeout) == 0;
    }
    closesocket(socket);
    return done;
}

// Returns only when it cannot begin: 2 when the address does not resolve, 1 when it cannot bind or
// listen. After that it serves clients one after another, and further ones wait in the listen
// queue.
int Serve(const std::wstring& address)
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    std::uint32_t ipv4 = 0;
    if (!Resolve(address, ipv4)) {
        return 2;
    }
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in local = PrinterAddress(ipv4);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        return 1;
    }
    // Every client gets the same record, all zero except for byte 10.
    std::uint8_t reply[RecordLength] = {};
    reply[10] = 8;
    std::uint8_t request[sizeof StatusRequest];
    for (;;) {
        const SOCKET connection = accept(listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            continue;
        }
        // The reply goes out only after the whole request has arrived; a client that closes early
        // gets none, and the loop moves on to the next.
        if (ReceiveAll(connection, request, sizeof request)) {
            SendAll(connection, reply, sizeof reply);
        }
        closesocket(connection);
    }
}

} // namespace tp7xx::bench::windows
