#pragma once
// The fleet's event loop as the exchanges see it: completion-based, whatever the system offers
// underneath (epoll and WSAPoll report readiness, and their backend makes the call when the
// socket is ready). Each connection has at most one operation outstanding; its completion comes
// from Wait, on the loop's thread, never from inside the call that started it, so an exchange
// never re-enters itself.
//
// Results: >= 0 is success (the bytes moved; 0 for a connect); a negative value is minus the
// system's error number (errno, or a Windows Sockets code), or Cancelled after Cancel. A receive
// that gives 0 found the connection closed by the printer.
#include "common/socket_layer.h"
#include "fleet/fleet.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quor::fleet {

class IoCompletion {
public:
    virtual void Complete(std::int64_t result) = 0;

protected:
    ~IoCompletion() = default;
};

class IoBackend {
public:
    using Connection = common::sockets::NativeSocket;
    static constexpr Connection NoConnection = common::sockets::InvalidSocket;
    static constexpr std::int64_t Cancelled = -1000000;

    virtual ~IoBackend() = default;

    virtual const char* Name() const = 0;

    // A non-blocking stream socket of the family; 0, or the system's error number (EMFILE when
    // the process has no descriptor free) with nothing opened.
    virtual int Open(common::sockets::AddressFamily family, Connection& connection) = 0;
    // The address is copied. Completes with 0 once connected.
    virtual void Connect(Connection connection, const common::sockets::SocketAddress& address,
                         IoCompletion& completion) = 0;
    // The bytes must stay valid until the completion; it may report fewer than size.
    virtual void Send(Connection connection, const std::uint8_t* data, std::size_t size,
                      IoCompletion& completion) = 0;
    // At most size bytes; the buffer must stay valid until the completion.
    virtual void Receive(Connection connection, std::uint8_t* buffer, std::size_t size,
                         IoCompletion& completion) = 0;
    // The outstanding operation completes soon, with Cancelled unless it had finished already.
    virtual void Cancel(Connection connection) = 0;
    // Closes a connection with no operation outstanding; no completion follows.
    virtual void Close(Connection connection) = 0;

    // Hands out the completions that are due, waiting at most timeoutMs (0: none) for the first.
    // Returns early after Wake.
    virtual void Wait(std::uint32_t timeoutMs) = 0;
    // Safe from any thread and from a POSIX signal handler.
    virtual void Wake() noexcept = 0;
};

// Raises std::runtime_error when the choice is not available here or the loop cannot be made.
std::unique_ptr<IoBackend> MakeIoBackend(Backend choice);

} // namespace quor::fleet
