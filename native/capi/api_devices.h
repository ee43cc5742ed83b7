#pragma once
// The library's device classes as the C API drives them: the production transports and the
// printer access lock, with two additions that only the C caller needs. The transport reports
// the progress of a block, and the USB device remembers its last readiness check, so that a
// density command that the printer was not idle for is reported instead of passing unseen.
#include "lcl/device_info.h"
#include "native/capi/payload_progress.h"
#include "lcl/lock/system_devices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quor::capi {

using UsbDeviceBase = lcl::SystemUsbDevice;
using NetworkDeviceBase = lcl::SystemNetworkDevice;

class UsbPrinter : public UsbDeviceBase {
public:
    explicit UsbPrinter(lcl::DeviceInfo printer, PayloadProgress* progress = nullptr)
        : UsbDeviceBase(std::move(printer)), progress(progress)
    {
    }

    std::unique_ptr<common::ITpPrintDevice> CreatePrintDevice() override
    {
        return std::make_unique<PayloadReportingTransport<common::UsbPrintDevice>>(
            progress, GetDeviceInfo().usbPrintDevicePath);
    }

    bool IsIdle(common::ITpPrintDevice& printDevice) override
    {
        lastCheckIdle = UsbDeviceBase::IsIdle(printDevice);
        return lastCheckIdle;
    }

    // The answer of the last IsIdle; false before the first.
    bool LastCheckWasIdle() const { return lastCheckIdle; }

private:
    PayloadProgress* progress;
    bool lastCheckIdle = false;
};

class NetworkPrinter : public NetworkDeviceBase {
public:
    NetworkPrinter(lcl::DeviceInfo printer, const std::wstring& address, std::uint16_t port,
                   PayloadProgress* progress = nullptr)
        : NetworkDeviceBase(std::move(printer), address), address(address), port(port),
          progress(progress)
    {
    }

    // The library's network device knows port 9100 only; the C caller may name another.
    std::unique_ptr<common::ITpPrintDevice> CreatePrintDevice() override
    {
        return std::make_unique<PayloadReportingTransport<common::TcpPrintDevice>>(progress,
                                                                                   address, port);
    }

private:
    std::wstring address;
    std::uint16_t port;
    PayloadProgress* progress;
};

} // namespace quor::capi
