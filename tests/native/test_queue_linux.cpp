/*
 * Makes CUPS queues for the tests, where the device URI alone decides what kind of printer a queue
 * seems to have. Each factory builds a URI and hands it to CupsQueue, which derives a unique name
 * from the prefix and holds the queue for as long as the object lives.
 */
#include "native/test_queue.h"

#include "common/unicode.h"
#include "fakes/private_cupsd.h"

#include <atomic>
#include <string>

namespace tp7xx::test {
namespace {

class CupsQueue : public TestQueue {
public:
    CupsQueue(const std::wstring& prefix, const std::string& deviceUri)
        : queue(Unique(prefix), deviceUri), name(queue.WideName())
    {
    }
    const std::wstring& Name() const override { return name; }

private:
    // CUPS queue names hold no spaces; each queue of the program gets a name of its own.
    static std::string Unique(const std::wstring& prefix)
    {
        // Shared by all queues of the process and atomic, so "tp7xx a " gives tp7xx-a-1, then
        // tp7xx-a-2.
        static std::atomic<int> serial{0};
        std::string name = quor::common::WideToUtf8(prefix) + std::to_string(++serial);
        for (char& c : name) {
            if (c == ' ') {
                c = '-';
            }
        }
        return name;
    }

    // Declared before name, which is initialised from it.
    ScopedCupsQueue queue;
    std::wstring name;
};

// An IPv6 address needs brackets in a URI to keep its colons apart from the port's: ::1 becomes
// [::1].
std::string Host(const std::wstring& host)
{
    const std::string text = quor::common::WideToUtf8(host);
    return text.find(':') != std::string::npos ? "[" + text + "]" : text;
}

} // namespace

std::unique_ptr<TestQueue> TestQueue::AtAddress(const std::wstring& prefix,
                                                const std::wstring& address)
{
    return std::make_unique<CupsQueue>(prefix, "socket://" + Host(address) + ":9100");
}

std::unique_ptr<TestQueue> TestQueue::AtHostName(const std::wstring& prefix,
                                                 const std::wstring& hostName)
{
    // No port is given, so the socket scheme's default of 9100 applies.
    return std::make_unique<CupsQueue>(prefix, "socket://" + Host(hostName));
}

std::unique_ptr<TestQueue> TestQueue::WithoutAddress(const std::wstring& prefix)
{
    return std::make_unique<CupsQueue>(prefix, "lpd://printer.invalid/queue");
}

std::unique_ptr<TestQueue> TestQueue::OnUsbPort(const std::wstring& prefix)
{
    return std::make_unique<CupsQueue>(prefix, "usb://QUOR/TagPress%20720?serial=TP720NOTHERE");
}

} // namespace tp7xx::test
