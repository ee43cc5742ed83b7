/*
 * Winsock's side of the calls that differ by system; Windows has no SIGPIPE to suppress.
 */
#include "fakes/loopback_printer.h"

#include <winsock2.h>

namespace tp7xx::test {

void CloseSocket(std::intptr_t handle) { closesocket(static_cast<SOCKET>(handle)); }

int SendFlags() { return 0; }

int ConnectionRefusedError() { return WSAECONNREFUSED; }

} // namespace tp7xx::test
