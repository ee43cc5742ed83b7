/*
 * Plays a printer for one connection at a time on a worker thread. Serve starts the thread, which
 * accepts a client and runs the script on it; Finish joins it, after which a test can read what
 * the script stored. The receive loops build on the platform's ReceiveSome.
 */
#include "tcp/loopback_printer.h"

namespace tp7xx::test {

void LoopbackPrinter::Serve(Script script)
{
    // Assigning to a thread that is still joinable terminates the process, so Finish must come
    // before a second Serve.
    worker = std::thread([this, script = std::move(script)] {
        const std::intptr_t handle = AcceptOne();
        if (handle == -1) {
            return;
        }
        accepted = true;
        PeerConnection connection(handle);
        script(connection);
    });
}

void LoopbackPrinter::Finish()
{
    if (worker.joinable()) {
        worker.join();
    }
}

Bytes PeerConnection::Receive(std::size_t count)
{
    Bytes bytes(count);
    std::size_t received = 0;
    while (received < count) {
        const std::int64_t n = ReceiveSome(bytes.data() + received, count - received);
        // Zero means an orderly close and a negative value an error or timeout; either way the
        // bytes so far are returned, such as 12 of 20.
        if (n <= 0) {
            break;
        }
        received += static_cast<std::size_t>(n);
    }
    bytes.resize(received);
    return bytes;
}

Bytes PeerConnection::ReceiveUntilClosed()
{
    Bytes bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const std::int64_t n = ReceiveSome(chunk, sizeof(chunk));
        if (n <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

} // namespace tp7xx::test
