/*
 * The signal handler only sets a flag, which StopRequested reports to the polling loop, so the
 * shutdown itself runs outside the handler.
 */
#include "tools/sim/stop_request.h"

#include <csignal>

namespace tp7xx::sim::program {
namespace {

volatile std::sig_atomic_t requested = 0;

void OnSignal(int) { requested = 1; }

} // namespace

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return requested != 0; }

} // namespace tp7xx::sim::program
