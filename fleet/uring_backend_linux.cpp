#include "fleet/uring_backend.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quor::fleet {
namespace {

// user_data of submissions whose completion nobody waits for (a close, a cancel), and of the
// wake-up read. A completion object is never at these addresses.
constexpr std::uint64_t Ignored = 0;
constexpr std::uint64_t WakeRead = 1;

int Descriptor(IoBackend::Connection connection) { return static_cast<int>(connection); }

std::uint64_t Mark(IoCompletion& completion)
{
    return reinterpret_cast<std::uint64_t>(&completion);
}

unsigned RingSize(std::size_t maxConnections)
{
    // Each connection has one operation at a time, and a close or cancel may follow it in the
    // same turn; the kernel keeps overflowing completions itself (IORING_FEAT_NODROP).
    unsigned size = 64;
    while (size < 2 * maxConnections + 8 && size < 32768) {
        size *= 2;
    }
    return size;
}

} // namespace

UringBackend::UringBackend(std::size_t maxConnections)
{
    io_uring_params params{};
    // Completions are taken only when the loop asks for them, so the kernel need not interrupt
    // the loop's thread to run them (5.19 on); older kernels refuse the flag and get none.
    params.flags = IORING_SETUP_COOP_TASKRUN | IORING_SETUP_SUBMIT_ALL;
    int result = io_uring_queue_init_params(RingSize(maxConnections), &ring, &params);
    if (result == -EINVAL) {
        params = io_uring_params{};
        result = io_uring_queue_init_params(RingSize(maxConnections), &ring, &params);
    }
    if (result < 0) {
        throw std::runtime_error(std::string("the kernel refuses io_uring: ") +
                                 std::strerror(-result));
    }
    // Waits with a time-out in the submitting call and completions that are never dropped.
    if ((params.features & IORING_FEAT_EXT_ARG) == 0 ||
        (params.features & IORING_FEAT_NODROP) == 0) {
        io_uring_queue_exit(&ring);
        throw std::runtime_error("the kernel's io_uring is too old for the fleet (before 5.11)");
    }
    io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    const bool complete = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_CONNECT) &&
                          io_uring_opcode_supported(probe, IORING_OP_SEND) &&
                          io_uring_opcode_supported(probe, IORING_OP_RECV) &&
                          io_uring_opcode_supported(probe, IORING_OP_CLOSE) &&
                          io_uring_opcode_supported(probe, IORING_OP_ASYNC_CANCEL);
    if (probe != nullptr) {
        io_uring_free_probe(probe);
    }
    if (!complete) {
        io_uring_queue_exit(&ring);
        throw std::runtime_error("the kernel's io_uring lacks socket operations");
    }
    wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        io_uring_queue_exit(&ring);
        throw std::runtime_error(std::string("the fleet's io_uring loop: eventfd failed: ") +
                                 std::strerror(errno));
    }
    ArmWake();
}

UringBackend::~UringBackend()
{
    // Leaving the ring cancels whatever is still queued in the kernel.
    io_uring_queue_exit(&ring);
    for (std::size_t descriptor = 0; descriptor < open.size(); ++descriptor) {
        if (open[descriptor] != 0) {
            common::sockets::CloseSocket(static_cast<Connection>(descriptor));
        }
    }
    close(wake);
}

io_uring_sqe* UringBackend::NextSubmission()
{
    io_uring_sqe* submission = io_uring_get_sqe(&ring);
    while (submission == nullptr) {
        // The queue is full: hand it to the kernel and take the next slot.
        io_uring_submit(&ring);
        submission = io_uring_get_sqe(&ring);
    }
    return submission;
}

void UringBackend::ArmWake()
{
    io_uring_sqe* submission = NextSubmission();
    io_uring_prep_read(submission, wake, &wakeCount, sizeof wakeCount, 0);
    io_uring_sqe_set_data64(submission, WakeRead);
}

common::sockets::SocketAddress& UringBackend::AddressSlot(Connection connection)
{
    const auto index = static_cast<std::size_t>(connection);
    if (index >= addresses.size()) {
        addresses.resize(index + 1);
    }
    return addresses[index];
}

int UringBackend::Open(common::sockets::AddressFamily family, Connection& connection)
{
    // Blocking as far as io_uring is concerned: it waits for the socket itself, and a blocking
    // socket lets a receive complete inline when the reply is there.
    Connection descriptor = NoConnection;
    const int error = common::sockets::OpenStreamSocket(family, descriptor, true);
    if (error != 0) {
        return error;
    }
    const auto index = static_cast<std::size_t>(descriptor);
    if (index >= open.size()) {
        open.resize(index + 1);
    }
    open[index] = 1;
    connection = descriptor;
    return 0;
}

void UringBackend::Connect(Connection connection, const common::sockets::SocketAddress& address,
                           IoCompletion& completion)
{
    common::sockets::SocketAddress& slot = AddressSlot(connection);
    slot = address;
    io_uring_sqe* submission = NextSubmission();
    io_uring_prep_connect(submission, Descriptor(connection),
                          reinterpret_cast<const sockaddr*>(slot.storage),
                          static_cast<socklen_t>(slot.length));
    io_uring_sqe_set_data64(submission, Mark(completion));
}

void UringBackend::Send(Connection connection, const std::uint8_t* data, std::size_t size,
                        IoCompletion& completion)
{
    io_uring_sqe* submission = NextSubmission();
    io_uring_prep_send(submission, Descriptor(connection), data, size, MSG_NOSIGNAL);
    io_uring_sqe_set_data64(submission, Mark(completion));
}

void UringBackend::Receive(Connection connection, std::uint8_t* buffer, std::size_t size,
                           IoCompletion& completion)
{
    io_uring_sqe* submission = NextSubmission();
    io_uring_prep_recv(submission, Descriptor(connection), buffer, size, 0);
    io_uring_sqe_set_data64(submission, Mark(completion));
}

void UringBackend::Cancel(Connection connection)
{
    io_uring_sqe* submission = NextSubmission();
    io_uring_prep_cancel_fd(submission, Descriptor(connection), 0);
    io_uring_sqe_set_data64(submission, Ignored);
}

void UringBackend::Close(Connection connection)
{
    const auto index = static_cast<std::size_t>(connection);
    if (index < open.size()) {
        open[index] = 0;
    }
    io_uring_sqe* submission = NextSubmission();
    io_uring_prep_close(submission, Descriptor(connection));
    io_uring_sqe_set_data64(submission, Ignored);
}

void UringBackend::Wait(std::uint32_t timeoutMs)
{
    __kernel_timespec timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_nsec = static_cast<long long>(timeoutMs % 1000) * 1000000;
    io_uring_cqe* first = nullptr;
    // One call hands the kernel everything queued since the last turn and waits for the first
    // completion.
    const int waited = io_uring_submit_and_wait_timeout(&ring, &first, 1, &timeout, nullptr);
    if (waited < 0 && waited != -ETIME && waited != -EINTR && waited != -EAGAIN &&
        waited != -EBUSY) {
        return;
    }
    // Each completion is marked seen before it is handed out, so that one that raises is never
    // handed out again; new operations only queue submissions meanwhile.
    io_uring_cqe* completion = nullptr;
    while (io_uring_peek_cqe(&ring, &completion) == 0) {
        const std::uint64_t mark = io_uring_cqe_get_data64(completion);
        const std::int32_t result = completion->res;
        io_uring_cqe_seen(&ring, completion);
        if (mark == Ignored) {
            continue;
        }
        if (mark == WakeRead) {
            ArmWake();
            continue;
        }
        reinterpret_cast<IoCompletion*>(mark)->Complete(result == -ECANCELED ? Cancelled : result);
    }
}

void UringBackend::Wake() noexcept
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
}

} // namespace quor::fleet
