/*
 * Builds a real print queue on a port named after the address and writes that address into the
 * port's registry key. Everything hangs on one Parts object, so it goes when the NetworkQueue
 * does.
 */
#include "fakes/tools/network_queue.h"

#include "common/unicode.h"
#include "fakes/print_queue_win32.h"
#include "fakes/port_key_win32.h"

#include <cstring>
#include <stdexcept>

namespace tp7xx::test {

struct NetworkQueue::Parts {
    Parts(const std::string& hint, const std::wstring& address)
        : port(L"IP_" + address), key(port),
          queue(UniqueQueueName(L"tp7xx " + quor::common::Utf8ToWide(hint.data(), hint.size())),
                port),
          name(quor::common::WideToUtf8(queue.Name()))
    {
        if (!key.Created() || !key.Set(L"IPAddress", address)) {
            throw std::runtime_error("the port key of " + name + " cannot be written");
        }
    }

    // Declaration order matters: key and queue are built from port, and name from queue.
    // Destruction runs backwards, so the queue goes before its port's key.
    std::wstring port;
    PortKey key;
    ScopedPrintQueue queue;
    std::string name;
};

NetworkQueue::NetworkQueue(const std::string& hint, const std::string& address)
    : parts(std::make_unique<Parts>(hint, quor::common::Utf8ToWide(address.data(), address.size())))
{
}

NetworkQueue::~NetworkQueue() = default;

const std::string& NetworkQueue::Name() const { return parts->name; }

} // namespace tp7xx::test
