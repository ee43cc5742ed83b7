#include "fakes/loopback_printer.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tp7xx::test {

void CloseSocket(std::intptr_t handle) { close(static_cast<int>(handle)); }

// A client that has gone must not kill the test binary with SIGPIPE.
int SendFlags() { return MSG_NOSIGNAL; }

int ConnectionRefusedError() { return ECONNREFUSED; }

} // namespace tp7xx::test
