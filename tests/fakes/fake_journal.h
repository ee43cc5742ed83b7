#pragma once
// One ordered record of what the fake transport, the fake lock and a test device's pauses did,
// so a test can assert the order across them (the transport is destroyed before the lock is
// released). The device classes build their lock themselves, so the record is process-wide;
// tests using it run on one thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::test {

class FakeJournal {
public:
    static void Record(std::string event);
    static const std::vector<std::string>& Events();
    static void Clear();
};

// "1B 41 00": upper-case hexadecimal bytes separated by spaces.
std::string Hex(const std::vector<std::uint8_t>& bytes);

} // namespace tp7xx::test
