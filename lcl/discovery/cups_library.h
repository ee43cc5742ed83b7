#pragma once
// libcups, the CUPS client library, loaded when a print queue is first asked about and not
// when the program starts. Linux only.
//
// libcups brings GnuTLS, Kerberos, Avahi, D-Bus and systemd's library with it: linked to the
// program, every run of a tool or host that never names a queue (a status by address, a USB
// device path, --version) would load and relocate them all. Loaded on demand, only the queue
// routes pay for them, once per process. The functions' types are taken from cups.h, so the
// compiler checks every call against the header the build found.
//
// A machine without libcups2 has no spooler for this library: the questions then fail as a
// scheduler that cannot be reached does, with a text that names the missing library.
#include <cups/cups.h>

#include <memory>
#include <string>

namespace quor::lcl {

// The functions of libcups the library calls. Each name is the one cups.h declares.
#define TP7XX_CUPS_FUNCTIONS(X)                                                                    \
    X(cupsDoRequest)                                                                               \
    X(cupsEncryption)                                                                              \
    X(cupsLastErrorString)                                                                         \
    X(cupsServer)                                                                                  \
    X(cupsUser)                                                                                    \
    X(httpAddrFreeList)                                                                            \
    X(httpAddrGetList)                                                                             \
    X(httpAddrLength)                                                                              \
    X(httpAssembleURIf)                                                                            \
    X(httpClose)                                                                                   \
    X(httpConnect2)                                                                                \
    X(httpSetTimeout)                                                                              \
    X(ippAddString)                                                                                \
    X(ippAddStrings)                                                                               \
    X(ippDelete)                                                                                   \
    X(ippErrorString)                                                                              \
    X(ippFindAttribute)                                                                            \
    X(ippFirstAttribute)                                                                           \
    X(ippGetGroupTag)                                                                              \
    X(ippGetName)                                                                                  \
    X(ippGetStatusCode)                                                                            \
    X(ippGetString)                                                                                \
    X(ippNew)                                                                                      \
    X(ippNewRequest)                                                                               \
    X(ippNextAttribute)                                                                            \
    X(ippPort)                                                                                     \
    X(ippReadIO)                                                                                   \
    X(ippWriteIO)

class CupsLibrary {
public:
    // The SONAME of the library Debian's libcups2 ships.
    static constexpr const char* SharedObject = "libcups.so.2";

    // The process's libcups, loaded by the first call from any thread and kept for the life of
    // the process; null when it cannot be loaded or lacks a function, and then every later call
    // says so at once without trying again (LoadError() says why).
    static const CupsLibrary* Get();
    // Why Get() returned null: "the CUPS client library libcups.so.2 cannot be loaded (...); ...".
    static const std::wstring& LoadError();

    // A library of the given file name, loaded for the caller alone (tests show a missing or an
    // incomplete one through it); null with `error` set when it cannot be loaded. The library
    // stays loaded after the object is gone (shared_library.h).
    static std::unique_ptr<CupsLibrary> Load(const char* fileName, std::wstring& error);

// The member takes the function's own name, which no parentheses may enclose.
#define TP7XX_CUPS_MEMBER(name)                                                                    \
    decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    TP7XX_CUPS_FUNCTIONS(TP7XX_CUPS_MEMBER)
#undef TP7XX_CUPS_MEMBER
};

} // namespace quor::lcl
