/*
 * Turns a finished Route into something that can be talked to. The route's kind picks a USB or a
 * network device class, whose CreatePrintDevice override supplies the matching transport wrapped
 * in ProgressTransport. ReadStatus and SendPrintData make such a device for a single call and drop
 * it afterwards, while OpenTransport hands out the bare transport without a device around it.
 */
#include "route/route_device.h"

namespace quor::native {
namespace {

using UsbTransport = ProgressTransport<common::UsbPrintDevice>;
using TcpTransport = ProgressTransport<common::TcpPrintDevice>;

} // namespace

UsbPrinter::UsbPrinter(lcl::DeviceInfo printer, WriteProgress* progress)
    : lcl::SystemUsbDevice(std::move(printer)), progress(progress)
{
}

std::unique_ptr<common::ITpPrintDevice> UsbPrinter::CreatePrintDevice()
{
    // The path is read back from the base, since the constructor moved the printer there.
    return std::make_unique<UsbTransport>(progress, GetDeviceInfo().usbPrintDevicePath);
}

bool UsbPrinter::IsIdle(common::ITpPrintDevice& printDevice)
{
    // The answer is stored before it is returned. If the base check throws, the previous answer
    // stays.
    lastCheckIdle = lcl::SystemUsbDevice::IsIdle(printDevice);
    return lastCheckIdle;
}

NetworkPrinter::NetworkPrinter(const Route& route, WriteProgress* progress)
    : lcl::SystemNetworkDevice(route.printer, route.address), address(route.address),
      port(route.port), progress(progress)
{
}

std::unique_ptr<common::ITpPrintDevice> NetworkPrinter::CreatePrintDevice()
{
    // The class keeps its own address, port and progress for this moment, when the connection is
    // made on the route's port.
    return std::make_unique<TcpTransport>(progress, address, port);
}

std::unique_ptr<common::ITpPrintDevice> OpenTransport(const Route& route, WriteProgress* progress)
{
    if (route.kind == Route::Kind::Network) {
        return std::make_unique<TcpTransport>(progress, route.address, route.port);
    }
    return std::make_unique<UsbTransport>(progress, route.printer.usbPrintDevicePath);
}

UsbPrinter UsbPrinterOf(const Route& route, const std::string& operation, WriteProgress* progress)
{
    // Checked first because a network route's printer describes no USB device to open.
    if (route.kind != Route::Kind::Usb) {
        throw FailureError(Failure{ResultCode::NotSupported, Cause::NotSupported,
                                   operation + " needs a USB printer; a network printer answers "
                                               "only status requests and print data"});
    }
    return UsbPrinter(route.printer, progress);
}

std::vector<std::uint8_t> ReadStatus(const Route& route)
{
    if (route.kind == Route::Kind::Network) {
        return NetworkPrinter(route).GetStatus();
    }
    return UsbPrinter(route.printer).GetStatus();
}

bool SendPrintData(const Route& route, common::ByteView data, WriteProgress* progress)
{
    if (route.kind == Route::Kind::Network) {
        return NetworkPrinter(route, progress).SendPrintData(data);
    }
    return UsbPrinter(route.printer, progress).SendPrintData(data);
}

} // namespace quor::native
