#pragma once
// A printer's access lock held by a thread of its own, as another program holding the printer
// would hold it, from the construction until the object goes.
#include "lcl/device_info.h"
#include "lcl/lock/printer_access_synchronizer.h"

#include <future>
#include <thread>

namespace tp7xx::test {

class HeldLock {
public:
    explicit HeldLock(quor::lcl::DeviceInfo printer)
        : holder([this, printer = std::move(printer)] {
              const quor::lcl::PrinterAccessSynchronizer lock(printer, 5000);
              held.set_value();
              release.get_future().wait();
          })
    {
        held.get_future().wait();
    }
    ~HeldLock()
    {
        release.set_value();
        holder.join();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder;
};

} // namespace tp7xx::test
