#pragma once
// The CUPS scheduler, the Linux spooler: what it knows about its print queues. Linux only.
//
// It is found the way every CUPS client of the user finds it (CUPS_SERVER, IPP_PORT,
// CUPS_ENCRYPTION, the user's and the system's client.conf, else the local scheduler). Each
// question is one connection with one deadline for all of it, from connect to the reply's last
// byte (RequestBound, see printers_cups_http.h), so a scheduler that stops answering, or
// trickles its answer, cannot hold the host's thread for longer. A scheduler that cannot be
// asked (unreachable, silent, garbled, refusing) is a failure of its own, with its own text;
// it is never taken for a scheduler that knows no such queue. So is a machine without the CUPS
// client library (cups_library.h): the scheduler cannot be reached from this process.
//
// The questions are plain IPP requests for the few attributes the library reads, not the
// destination API (cupsGetNamedDest, cupsGetDests2): that API goes browsing the network over
// DNS-SD for a name the scheduler does not know, and mixes the user's saved job options into a
// queue's attributes.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quor::lcl {

class CupsLibrary;

// One print queue as the scheduler reports it.
struct CupsQueue {
    std::wstring name;         // printer-name, in the case the scheduler spells it
    std::wstring makeAndModel; // printer-make-and-model; empty when the queue has none
    std::wstring deviceUri;    // device-uri; empty when the scheduler does not show it
};

// Why the scheduler gave no answer.
enum class CupsFailure {
    None,        // it answered (also when it knows no such queue)
    Unreachable, // no connection: nothing listens, the name does not resolve, the link broke
    NoAnswer,    // connected, but the whole reply did not come within the bound
    Garbled,     // what came is no HTTP reply with an IPP message, or was cut short
    Refused,     // an HTTP or IPP error status for the question itself
};

class CupsScheduler {
public:
    // The deadline of one question, from connect to the reply's last byte.
    static constexpr std::chrono::milliseconds RequestBound{10000};

    // The scheduler of the user's CUPS settings.
    CupsScheduler();
    // A given scheduler (a socket path or a host, as CUPS_SERVER takes it) and bound: for tests.
    CupsScheduler(std::string server, int port, std::chrono::milliseconds bound);
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    // The queue of this name (the scheduler ignores letter case). None when it has no such
    // queue, when the name cannot be sent as it stands (a code point UTF-8 cannot carry), or
    // when the scheduler cannot be asked; ErrorText() then says why, Failure() whether the
    // scheduler failed.
    std::optional<CupsQueue> FindQueue(const std::wstring& name);
    // Every print queue, in the scheduler's order. None when the scheduler cannot be asked;
    // ErrorText() and Failure() then say why.
    std::optional<std::vector<CupsQueue>> ListQueues();

    // Why the last question got no answer; empty after an answer.
    const std::wstring& ErrorText() const { return errorText; }
    // Whether the last question failed for the scheduler's sake.
    CupsFailure Failure() const { return failure; }

private:
    // Starts a question: true, with the failure recorded, when libcups could not be loaded.
    bool LibraryMissing();
    // Records a failure of the scheduler; false for none.
    bool Failed(CupsFailure kind, const std::wstring& text);
    // "the CUPS scheduler at SERVER refused WHAT".
    std::wstring Refused(const std::wstring& what) const;

    const CupsLibrary* library; // null when libcups cannot be loaded
    std::string server;
    int port;
    int encryption;
    std::chrono::milliseconds bound;
    std::wstring errorText;
    CupsFailure failure = CupsFailure::None;
};

} // namespace quor::lcl
