#pragma once
// The CUPS scheduler, the Linux spooler: what it knows about its print queues. Linux only.
//
// It is found the way every CUPS client of the user finds it (CUPS_SERVER, IPP_PORT,
// CUPS_ENCRYPTION, the user's and the system's client.conf, else the local scheduler). Each
// object holds one connection, made by the constructor, for the questions of one call, and
// closes it when destroyed; nothing is kept between calls. Every wait is bounded, so a scheduler
// that stops answering cannot hold the host's thread.
//
// The questions are plain IPP requests for the few attributes the library reads, not the
// destination API (cupsGetNamedDest, cupsGetDests2): that API goes browsing the network over
// DNS-SD for a name the scheduler does not know, and mixes the user's saved job options into a
// queue's attributes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::lcl {

// One print queue as the scheduler reports it.
struct CupsQueue {
    std::wstring name;         // printer-name, in the case the scheduler spells it
    std::wstring makeAndModel; // printer-make-and-model; empty when the queue has none
    std::wstring deviceUri;    // device-uri; empty when the scheduler does not show it
};

class CupsScheduler {
public:
    CupsScheduler();
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    // The queue of this name (the scheduler ignores letter case). None when it has no such
    // queue, when the name cannot be sent as it stands (a code point UTF-8 cannot carry), or
    // when the scheduler cannot be asked; ErrorText() then says why.
    std::optional<CupsQueue> FindQueue(const std::wstring& name);
    // Every print queue, in the scheduler's order. None when the scheduler cannot be asked;
    // ErrorText() then says why.
    std::optional<std::vector<CupsQueue>> ListQueues();

    // Why the last question got no answer; empty after an answer.
    const std::wstring& ErrorText() const { return errorText; }

private:
    struct Connection;

    std::unique_ptr<Connection> connection;
    std::wstring errorText;
};

} // namespace quor::lcl
