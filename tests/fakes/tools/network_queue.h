#pragma once
// A print queue whose port leads to a network printer's address, as the system makes one: on
// Linux a CUPS queue of the tests' own scheduler with the device URI socket://ADDRESS:9100, on
// Windows a real queue on a Standard TCP/IP port whose registry key holds the address.
#include <memory>
#include <string>

namespace tp7xx::test {

class NetworkQueue {
public:
    // `hint` tells the queues of a test apart; the name is made unique.
    NetworkQueue(const std::string& hint, const std::string& address);
    ~NetworkQueue();
    NetworkQueue(const NetworkQueue&) = delete;
    NetworkQueue& operator=(const NetworkQueue&) = delete;

    const std::string& Name() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace tp7xx::test
