/*
 * Makes the queue through a scoped CUPS queue whose socket URI names the printer's address and
 * port 9100; the queue lives as long as this object.
 */
#include "fakes/tools/network_queue.h"

#include "fakes/private_cupsd.h"

namespace tp7xx::test {

struct NetworkQueue::Parts {
    ScopedCupsQueue queue;
};

NetworkQueue::NetworkQueue(const std::string& hint, const std::string& address)
    : parts(new Parts{ScopedCupsQueue("tp7xx-" + hint, "socket://" + address + ":9100")})
{
}

NetworkQueue::~NetworkQueue() = default;

const std::string& NetworkQueue::Name() const { return parts->queue.Name(); }

} // namespace tp7xx::test
