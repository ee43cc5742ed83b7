#pragma once
// One question to the CUPS scheduler with one deadline for all of it: connect, request, and the
// reply to its last byte, however the scheduler lets it trickle. libcups bounds each wait of its
// own, not the whole, so a scheduler that sends a byte now and then would hold the caller for as
// long as it likes; here the exchange is the library's own (non-blocking socket and poll, the
// HTTP framing of the reply), and only the IPP messages are built and read by libcups, in
// memory. Linux only.
//
// Where the user's CUPS settings ask for an encrypted connection (CUPS_ENCRYPTION Required or
// Always, or a scheduler that answers 426 Upgrade Required), the question goes through libcups'
// own connection, which speaks TLS; then every wait for the scheduler ends at the deadline, but
// a reply that keeps trickling within one of libcups' reads is bounded by libcups alone.
#include "lcl/discovery/cups_library.h"
#include "lcl/discovery/printers_cups.h"

#include <chrono>
#include <memory>
#include <string>

namespace quor::lcl {

// A message exists only once libcups is loaded, so its deleter finds the library loaded.
struct IppDeleter {
    void operator()(ipp_t* message) const { CupsLibrary::Get()->ippDelete(message); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDeleter>;

// The scheduler as the CUPS settings name it.
struct CupsServer {
    std::string server; // a socket path, or a host name or address ("[::1]" for IPv6)
    int port = 631;
    int encryption = 0; // http_encryption_t
    // "/run/cups/cups.sock", "printhost:631": how messages name it.
    std::string Describe() const;
};

struct CupsAnswer {
    IppMessage response; // set when failure is None
    CupsFailure failure = CupsFailure::None;
    std::wstring failureText; // "the CUPS scheduler at ... did not answer ..."
};

// Sends the request to the scheduler and reads its whole response within bound.
CupsAnswer AskCups(const CupsLibrary& cups, const CupsServer& where, IppMessage request,
                   std::chrono::milliseconds bound);

} // namespace quor::lcl
