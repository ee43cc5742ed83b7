#pragma once
// A printer lock of this process while it is held (see PrinterLocks); gives it back when it
// goes. Empty when the lock was not taken.
#include <utility>

namespace quor::lcl {

class PrinterLock;

class HeldPrinterLock {
public:
    HeldPrinterLock() = default;
    explicit HeldPrinterLock(PrinterLock* lock) : lock(lock) {}
    ~HeldPrinterLock();
    HeldPrinterLock(HeldPrinterLock&& other) noexcept : lock(std::exchange(other.lock, nullptr)) {}
    HeldPrinterLock& operator=(HeldPrinterLock&& other) noexcept;
    HeldPrinterLock(const HeldPrinterLock&) = delete;
    HeldPrinterLock& operator=(const HeldPrinterLock&) = delete;

    explicit operator bool() const { return lock != nullptr; }

private:
    PrinterLock* lock = nullptr;
};

} // namespace quor::lcl
