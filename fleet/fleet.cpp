#include "fleet/fleet.h"

#include "common/socket_layer.h"
#include "fleet/fleet_loop.h"

namespace quor::fleet {

namespace {

// Windows Sockets started before the loop makes its first socket, for the fleet's life (nothing
// elsewhere).
struct StartedSockets {
    StartedSockets() { library.Start(); }
    common::sockets::SocketLibrary library;
};

} // namespace

struct Fleet::Impl {
    explicit Impl(const FleetOptions& options) : loop(options) {}

    // Must stay declared before the loop: members are built in this order and destroyed in
    // reverse, so the library outlives the loop's sockets.
    StartedSockets sockets;
    FleetLoop loop;
};

Fleet::Fleet(FleetOptions options) : impl(std::make_unique<Impl>(options)) {}

// Defined here because unique_ptr can delete Impl only where it is complete.
Fleet::~Fleet() = default;

TargetId Fleet::Add(const Target& target) { return impl->loop.Add(target); }

bool Fleet::Remove(TargetId id) { return impl->loop.Remove(id); }

bool Fleet::PollNow(TargetId id) { return impl->loop.PollNow(id); }

std::size_t Fleet::Size() const { return impl->loop.Size(); }

void Fleet::PollRound(std::chrono::milliseconds timeLimit, const ResultCallback& onResult)
{
    impl->loop.PollRound(timeLimit, onResult);
}

void Fleet::Run(const ResultCallback& onResult) { impl->loop.Run(onResult); }

void Fleet::Stop() noexcept { impl->loop.Stop(); }

const char* Fleet::BackendName() const { return impl->loop.BackendName(); }

std::size_t Fleet::InFlightBound() const { return impl->loop.InFlightBound(); }

} // namespace quor::fleet
