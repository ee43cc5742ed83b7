#pragma once
// Stands in for the printer access lock: journals "lock <queue name> <time-out>" when taken and
// "unlock" when released, or raises PrinterBuzyException while Busy() is set.
#include "lcl/device_info.h"

#include <cstdint>

namespace tp7xx::test {

class FakeLock {
public:
    FakeLock(const quor::lcl::DeviceInfo& printer, std::uint32_t timeout);
    ~FakeLock();
    FakeLock(const FakeLock&) = delete;
    FakeLock& operator=(const FakeLock&) = delete;

    static bool& Busy();
};

} // namespace tp7xx::test
