#include "native/capi/printer_operations.h"

#include "common/socket_layer.h"
#include "native/capi/api_error.h"
#include "route/route_device.h"

#include <algorithm>
#include <string>

namespace quor::capi {
namespace {

using native::UsbPrinter;

const char* const StillPrinting = "the printer is still printing; nothing was asked";
const char* const NotIdle = "the printer is not idle; nothing was sent";

// The C caller's progress callback: the bytes of the block written so far, each count once.
class CallbackProgress : public native::WriteProgress {
public:
    CallbackProgress(common::ByteView block, ProgressSink sink) : WriteProgress(block), sink(sink)
    {
    }

    void BeginWrite(std::uint64_t /*chunkSize*/) override { reported = 0; }

    // The framing byte behind a block is not the caller's: the count stops at the block's
    // length, and a piece that only carries that byte reports nothing new.
    void ChunkWritten(std::uint64_t done) override
    {
        if (sink.callback == nullptr || done <= reported) {
            return;
        }
        reported = done;
        sink.callback(sink.context, done, Block().size());
    }

private:
    ProgressSink sink;
    std::uint64_t reported = 0;
};

template <class Record>
Record Received(std::unique_ptr<Record> record, const char* whyNot)
{
    if (!record) {
        throw ApiError(TP7XX_ERROR_NOT_READY, whyNot);
    }
    return std::move(*record);
}

// A queue's network route resolves its port's host and then connects, and each starts the socket
// library and cleans it up again; in a program that holds no start-up of its own every cleanup
// tears the library down. One start-up held across the operation makes the inner ones count only.
class SocketsForTheOperation {
public:
    SocketsForTheOperation() { library.Start(); }

private:
    common::sockets::SocketLibrary library;
};

// Runs the exchanges of one operation; an error of the library's own kind leaves as the code
// and text every surface gives it, told with the route's USB device path.
template <class Work>
auto OnDevice(const lcl::DeviceInfo& printer, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const common::Exception& error) {
        const ErrorReport report = Classify(error, printer.usbPrintDevicePath);
        throw ApiError(report.code, report.text);
    }
}

UsbPrinter UsbPrinterOf(const PrinterTarget& target, const char* operation,
                        native::WriteProgress* progress = nullptr)
{
    return native::UsbPrinterOf(target.Resolve(), operation, progress);
}

} // namespace

Bytes ReadStatus(const PrinterTarget& target)
{
    const SocketsForTheOperation sockets;
    const Route route = target.Resolve();
    return OnDevice(route.printer, [&] { return native::ReadStatus(route); });
}

lcl::FirmwareVersion ReadFirmwareVersion(const PrinterTarget& target)
{
    UsbPrinter device = UsbPrinterOf(target, "the firmware version");
    return Received(OnDevice(device.GetDeviceInfo(), [&] { return device.GetFirmwareVersion(); }),
                    StillPrinting);
}

lcl::PbbConfiguration ReadPbbConfiguration(const PrinterTarget& target)
{
    UsbPrinter device = UsbPrinterOf(target, "the PBB configuration");
    return Received(OnDevice(device.GetDeviceInfo(), [&] { return device.GetPbbConfiguration(); }),
                    StillPrinting);
}

lcl::NfcTagData ReadNfcTagData(const PrinterTarget& target)
{
    UsbPrinter device = UsbPrinterOf(target, "the NFC tag data");
    return Received(OnDevice(device.GetDeviceInfo(), [&] { return device.GetNfcTagData(); }),
                    "the printer is not idle; the tag was not read");
}

void SetPrintDensity(const PrinterTarget& target, std::uint8_t density)
{
    UsbPrinter device = UsbPrinterOf(target, "the print density");
    OnDevice(device.GetDeviceInfo(), [&] { device.SetPrintDensity(density); });
    if (!device.LastCheckWasIdle()) {
        throw ApiError(TP7XX_ERROR_NOT_READY, NotIdle);
    }
}

void SendPrintData(const PrinterTarget& target, common::ByteView data, ProgressSink sink)
{
    CallbackProgress progress(data, sink);
    const SocketsForTheOperation sockets;
    const Route route = target.Resolve();
    const bool sent =
        OnDevice(route.printer, [&] { return native::SendPrintData(route, data, &progress); });
    if (!sent) {
        throw ApiError(TP7XX_ERROR_NOT_READY, NotIdle);
    }
}

void WriteFirmwareData(const PrinterTarget& target, std::uint32_t delayMs, const Bytes& data,
                       std::uint32_t value, ProgressSink sink)
{
    CallbackProgress progress(data, sink);
    UsbPrinter device = UsbPrinterOf(target, "a firmware block", &progress);
    OnDevice(device.GetDeviceInfo(), [&] { device.WriteFwData(delayMs, data, value); });
}

void SendPbbFirmware(const PrinterTarget& target, const Bytes& data, std::uint32_t value,
                     ProgressSink sink)
{
    CallbackProgress progress(data, sink);
    UsbPrinter device = UsbPrinterOf(target, "a PBB firmware block", &progress);
    OnDevice(device.GetDeviceInfo(), [&] { device.SendPbbFw(data, value); });
}

Bytes ReadNetworkConfiguration(const PrinterTarget& target)
{
    UsbPrinter device = UsbPrinterOf(target, "the network configuration");
    Bytes record =
        OnDevice(device.GetDeviceInfo(), [&] { return device.GetNetworkConfiguration(); });
    if (record.empty()) {
        throw ApiError(TP7XX_ERROR_NOT_READY, StillPrinting);
    }
    return record;
}

int WriteNetworkConfiguration(const PrinterTarget& target, const Bytes& record,
                              const lcl::ReadBackObserver& observer)
{
    // One device object serves the write and every read-back; each is an exchange of its own.
    UsbPrinter device = UsbPrinterOf(target, "the network configuration");
    return OnDevice(device.GetDeviceInfo(), [&] {
        return lcl::ApplyNetworkConfiguration(device, record, lcl::SleepFor, observer);
    });
}

} // namespace quor::capi
