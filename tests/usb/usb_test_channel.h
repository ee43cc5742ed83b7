#pragma once
// The printer's end of the USB print interface for the transport's tests. On Windows it is a
// message-mode named pipe \\.\pipe\tp7xx-usb-test-N with its instances listening before the
// device is opened (the write handle lands on the first, the read handle on the second); on
// Linux it is the master of a pseudo-terminal in raw mode whose slave is the device path, and
// which, like the kernel's printer node, lets one open in at a time. Every wait is bounded, so a
// failing test ends instead of hanging.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::test {

using Bytes = std::vector<std::uint8_t>;

class UsbTestChannel {
public:
    // instances: how many opens the pipe accepts (Windows); 1 lets the write handle in and turns
    // the read handle away. The pseudo-terminal refuses a second open while the first is open,
    // with EBUSY as the printer node does. Throws std::runtime_error.
    explicit UsbTestChannel(int instances = 2);
    ~UsbTestChannel();
    UsbTestChannel(const UsbTestChannel&) = delete;
    UsbTestChannel& operator=(const UsbTestChannel&) = delete;

    std::wstring DevicePath() const;

    // What the device wrote since the last call, one piece per write request on the pipe (a
    // pseudo-terminal keeps no boundaries: its pieces are whatever arrived together). Waits until
    // nothing new has come for a short while, since the pseudo-terminal hands bytes on later.
    std::vector<Bytes> TakeWrittenPieces();
    // The same, joined.
    Bytes TakeWritten();

    // Bytes that the device's next read finds.
    void SendToDevice(const Bytes& bytes);

    // The far end goes away, as when the printer is unplugged: the pseudo-terminal hangs up, the
    // pipe instances close. The device's handles stay open and its transfers fail.
    void Unplug();

    // True when no handle of the device is open on the channel any more: every pipe instance a
    // handle landed on is broken, or the pseudo-terminal's slave is hung up.
    bool DeviceHandlesClosed();

    // A path where no device is, and the system's code for opening it.
    static std::wstring MissingDevicePath();
    static std::uint32_t MissingDeviceError();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::test
