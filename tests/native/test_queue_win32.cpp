#include "native/test_queue.h"

#include "fakes/print_queue_win32.h"
#include "fakes/port_key_win32.h"

#include <windows.h>

#include <optional>
#include <stdexcept>

namespace tp7xx::test {
namespace {

class SpoolerQueue : public TestQueue {
public:
    SpoolerQueue(const std::wstring& prefix, const std::wstring& portName)
        : queue(UniqueQueueName(prefix), portName)
    {
    }
    const std::wstring& Name() const override { return queue.Name(); }

protected:
    ScopedPrintQueue queue;
};

// The port's key lives as long as the queue; both carry the test's unique name.
class TcpPortQueue : public TestQueue {
public:
    TcpPortQueue(const std::wstring& prefix, const wchar_t* valueName, const std::wstring& value)
        : port(L"tp7xx_" + UniqueQueueName(prefix)), key(port)
    {
        if (!key.Created() || (valueName != nullptr && !key.Set(valueName, value))) {
            throw std::runtime_error("cannot make the port key of a test queue");
        }
        // Compared as strings, since comparing the pointers would not compare the text. The empty
        // IPAddress leaves the host name as the source of the address.
        if (valueName != nullptr && std::wstring(valueName) == L"HostName") {
            key.Set(L"IPAddress", L"");
        }
        // Built last, hence the optional: the key is complete before the queue exists. Members are
        // destroyed in reverse order, so the queue goes before its key.
        queue.emplace(UniqueQueueName(prefix), port);
    }
    const std::wstring& Name() const override { return queue->Name(); }

private:
    std::wstring port;
    PortKey key;
    std::optional<ScopedPrintQueue> queue;
};

} // namespace

std::unique_ptr<TestQueue> TestQueue::AtAddress(const std::wstring& prefix,
                                                const std::wstring& address)
{
    return std::make_unique<TcpPortQueue>(prefix, L"IPAddress", address);
}

std::unique_ptr<TestQueue> TestQueue::AtHostName(const std::wstring& prefix,
                                                 const std::wstring& hostName)
{
    return std::make_unique<TcpPortQueue>(prefix, L"HostName", hostName);
}

std::unique_ptr<TestQueue> TestQueue::WithoutAddress(const std::wstring& prefix)
{
    // No PortKey is made for this port, so nothing gives it an address.
    return std::make_unique<SpoolerQueue>(prefix, L"tp7xx_" + UniqueQueueName(prefix) + L"_nokey");
}

std::unique_ptr<TestQueue> TestQueue::OnUsbPort(const std::wstring& prefix)
{
    return std::make_unique<SpoolerQueue>(prefix, L"USB001");
}

} // namespace tp7xx::test
