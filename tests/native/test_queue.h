#pragma once
// A print queue of the system's spooler for one test, removed again when the object goes. On
// Windows a queue of Wine's spooler on the kind of port asked for (a Standard TCP/IP port with its
// registry key, a USB port); on Linux a queue of the tests' private CUPS scheduler with the
// matching device URI (socket://HOST:9100, usb://...?serial=...).
#include <memory>
#include <string>

namespace tp7xx::test {

class TestQueue {
public:
    // A network printer at a numeric IPv4 or IPv6 address, port 9100.
    static std::unique_ptr<TestQueue> AtAddress(const std::wstring& prefix,
                                                const std::wstring& address);
    // A network printer known by its host name, port 9100.
    static std::unique_ptr<TestQueue> AtHostName(const std::wstring& prefix,
                                                 const std::wstring& hostName);
    // A queue whose port names no network address at all.
    static std::unique_ptr<TestQueue> WithoutAddress(const std::wstring& prefix);
    // A queue on a USB port whose printer is not connected.
    static std::unique_ptr<TestQueue> OnUsbPort(const std::wstring& prefix);

    virtual ~TestQueue() = default;
    virtual const std::wstring& Name() const = 0;
};

} // namespace tp7xx::test
