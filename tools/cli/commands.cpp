#include "tools/cli/commands.h"

#include "common/tcp_print_device.h"
#include "common/unicode.h"
#include "lcl/network_configuration.h"
#include "lcl/printer_access_synchronizer.h"
#include "lcl/printers.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"
#include "lcl/tp_device.h"
#include "lcl/tp_network_device.h"
#include "native/native_printer_communication.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/input_files.h"
#include "tools/cli/progress_reporter.h"
#include "tools/cli/progress_usb_print_device.h"
#include "tools/cli/record_format.h"

#include <cstdio>

namespace tp7xx::cli {
namespace {

using quor::common::WideToUtf8;
using quor::lcl::PrinterAccessSynchronizer;
using UsbDevice = quor::lcl::TpDevice<ProgressUsbPrintDevice, PrinterAccessSynchronizer>;
using NetworkDevice =
    quor::lcl::TpNetworkDevice<quor::common::TcpPrintDevice, PrinterAccessSynchronizer>;
using Bytes = std::vector<std::uint8_t>;

std::wstring Wide(const std::string& text)
{
    return quor::common::Utf8ToWide(text.data(), text.size());
}

std::string HexByte(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

NetworkDevice NetworkDeviceOf(const Target& target)
{
    return NetworkDevice(DirectNetworkPrinter(target.host), Wide(target.host));
}

Bytes ReadStatusRecord(const Target& target, bool network, quor::lcl::ISetupApi* setupApi)
{
    if (!target.host.empty()) {
        return NetworkDeviceOf(target).GetStatus();
    }
    if (!target.device.empty()) {
        return UsbDevice(DirectUsbPrinter(target.device)).GetStatus();
    }
    return quor::native::NativePrinterCommunication::GetStatus(Wide(target.queue).c_str(), network,
                                                               false, setupApi);
}

std::string OutcomeText(int result)
{
    switch (result) {
    case quor::lcl::NetworkConfigurationConfirmed:
        return "0: written and confirmed by a read-back";
    case quor::lcl::NetworkConfigurationNotWritten:
        return "1: not written (the printer is still printing)";
    case quor::lcl::NetworkConfigurationUnconfirmed:
        return "2: written, but none of the 15 read-backs agreed";
    default:
        return std::to_string(result) +
               ": no result (the spooler knows no such queue with a driver and a port, the queue "
               "is not on a USB port, no connected USB printer serves it, or an error occurred)";
    }
}

// Shows each read-back of the confirmation as it happens; the flow itself stays the library's.
// Shows each read-back of a written network configuration as it arrives.
quor::lcl::ReadBackObserver ReportReadBacks(std::ostream& out, const Bytes& record)
{
    return [&out, &record](int attempt, const Bytes& readBack, bool agrees) {
        out << "read-back " << attempt << " of " << quor::lcl::NetworkConfigurationAttempts << ": ";
        if (readBack.empty()) {
            out << "none (the printer is printing)";
        } else if (agrees) {
            out << "agrees";
        } else {
            out << "differs (byte 0 is " << HexByte(readBack[0]) << ", written "
                << HexByte(record[0]) << ")";
        }
        out << '\n' << std::flush;
    };
}

// Why the routed calls can end with an empty record without any error being logged.
const char* const NoUsableQueue = "the spooler knows no such queue with a driver and a port";
const char* const UsbStatusReasons = ", or no connected USB printer serves it";
const char* const NetworkStatusReasons = ", or its port has no TCP/IP address";
const char* const ConfigurationReasons = ", the queue is not on a USB port, no connected USB "
                                         "printer serves it, or the printer is still printing";

std::string StatusReasons(const Target& target, bool network)
{
    if (target.IsDirect()) {
        return {};
    }
    return NoUsableQueue + std::string(network ? NetworkStatusReasons : UsbStatusReasons);
}

std::string ModelName(const quor::lcl::Printers& printers, const quor::lcl::DeviceInfo& printer)
{
    if (!printers.IsPrinterSupported(printer.vendorId, printer.productId)) {
        return "unsupported model";
    }
    return WideToUtf8(printers.GetPrinterHardwareInfo(printer.vendorId, printer.productId).name);
}

void WriteRows(Context& context, const Rows& rows) { context.out << FormatTable(rows); }

} // namespace

void ListPrinters(Context& context)
{
    auto printers = PrintersOver(context.setupApi);
    const auto connected = printers.GetConnectedPrinters();
    if (connected.empty()) {
        context.out << "no connected supported USB printer\n";
        return;
    }
    for (const auto& printer : connected) {
        char ids[32];
        std::snprintf(ids, sizeof ids, "%04X:%04X", static_cast<unsigned>(printer.vendorId),
                      static_cast<unsigned>(printer.productId));
        WriteRows(context, {{"model", ModelName(printers, printer)},
                            {"vendor:product", ids},
                            {"device path", WideToUtf8(printer.usbPrintDevicePath)},
                            {"queue", WideToUtf8(printer.printerName)}});
        context.out << '\n';
    }
}

void ShowStatus(Context& context, Target target, const std::vector<std::string>& positionals,
                bool network, StatusFormat format)
{
    TakeArguments(target, positionals, {}, true);
    if (network && target.IsDirect()) {
        throw UsageError("--network chooses the route of a QUEUE; --host and --device name the "
                         "printer directly");
    }
    const Bytes record = ReadStatusRecord(target, network, context.setupApi);
    if (record.empty()) {
        throw NoResult("no status record from " + target.Describe(),
                       StatusReasons(target, network));
    }
    const quor::lcl::StatusInfo status(record);
    switch (format) {
    case StatusFormat::Raw:
        context.out << HexBytes(record) << '\n';
        break;
    case StatusFormat::Json:
        context.out << StatusJson(status, record).dump(2) << '\n';
        break;
    case StatusFormat::Table:
        WriteRows(context, StatusRows(status));
        break;
    }
}

void GetEthernet(Context& context, Target target, const std::vector<std::string>& positionals,
                 const std::string& outFile)
{
    TakeArguments(target, positionals, {}, false);
    const Bytes record = target.device.empty()
                             ? quor::native::NativePrinterCommunication::GetEthernetConfiguration(
                                   Wide(target.queue).c_str(), context.setupApi)
                             : UsbDevice(DirectUsbPrinter(target.device)).GetNetworkConfiguration();
    if (record.empty()) {
        throw NoResult("no network configuration from " + target.Describe(),
                       target.IsDirect() ? "the printer is still printing"
                                         : NoUsableQueue + std::string(ConfigurationReasons));
    }
    if (outFile.empty()) {
        context.out << HexBytes(record) << '\n';
        return;
    }
    WriteOutputFile(outFile, record);
    context.out << "wrote the " << record.size() << "-byte record to " << outFile << '\n';
}

int SetEthernet(Context& context, Target target, const std::vector<std::string>& positionals)
{
    const auto arguments = TakeArguments(target, positionals, {"FILE"}, false);
    const Bytes record = ReadRecordFile(arguments[0], "record file",
                                        quor::lcl::commands::NetworkConfigurationLength);
    context.out << "writing the record; confirming with up to "
                << quor::lcl::NetworkConfigurationAttempts << " read-backs "
                << quor::lcl::NetworkConfigurationPauseMs / 1000 << " s apart\n"
                << std::flush;
    const auto observer = ReportReadBacks(context.out, record);
    int result = 0;
    if (target.device.empty()) {
        result = quor::native::NativePrinterCommunication::SetEthernetConfiguration(
            Wide(target.queue).c_str(), record, context.setupApi, observer);
    } else {
        UsbDevice device(DirectUsbPrinter(target.device));
        result =
            quor::lcl::ApplyNetworkConfiguration(device, record, quor::lcl::SleepFor, observer);
    }
    context.out << "result " << OutcomeText(result) << '\n';
    if (result == -1 && !context.log.LastError().empty()) {
        context.out << "reason: " << context.log.LastError() << '\n';
    }
    return result == quor::lcl::NetworkConfigurationConfirmed ? ExitSuccess : ExitNoResult;
}

void ShowFirmware(Context& context, Target target, const std::vector<std::string>& positionals)
{
    TakeArguments(target, positionals, {}, false);
    UsbDevice device(UsbPrinterOf(target, context.setupApi));
    const auto firmware = device.GetFirmwareVersion();
    if (!firmware) {
        throw NoResult("the printer is still printing; no firmware version was read");
    }
    WriteRows(context, FirmwareRows(*firmware));
}

void ShowPbb(Context& context, Target target, const std::vector<std::string>& positionals)
{
    TakeArguments(target, positionals, {}, false);
    UsbDevice device(UsbPrinterOf(target, context.setupApi));
    const auto pbb = device.GetPbbConfiguration();
    if (!pbb) {
        throw NoResult("the printer is still printing; no PBB configuration was read");
    }
    WriteRows(context, PbbRows(*pbb));
}

void ShowNfc(Context& context, Target target, const std::vector<std::string>& positionals)
{
    TakeArguments(target, positionals, {}, false);
    UsbDevice device(UsbPrinterOf(target, context.setupApi));
    const auto tag = device.GetNfcTagData();
    if (!tag) {
        throw NoResult("the printer is not idle; no NFC tag data was read");
    }
    WriteRows(context, NfcRows(*tag));
}

void SetDensity(Context& context, Target target, const std::vector<std::string>& positionals)
{
    const auto arguments = TakeArguments(target, positionals, {"N"}, false);
    // The printer takes one byte; a larger number would be cut silently.
    const auto density = ParseNumber(arguments[0], "density", 0, 255);
    UsbDevice device(UsbPrinterOf(target, context.setupApi));
    device.SetPrintDensity(static_cast<std::uint16_t>(density));
    context.out << "density " << density
                << " sent, unless the printer was not idle (it confirms neither way)\n";
}

void Print(Context& context, Target target, const std::vector<std::string>& positionals)
{
    const auto arguments = TakeArguments(target, positionals, {"FILE"}, true);
    const Bytes data = ReadInputFile(arguments[0], "print file");
    bool sent = false;
    if (!target.host.empty()) {
        // One TCP send carries the whole block: there are no chunks to follow.
        sent = NetworkDeviceOf(target).SendPrintData(data);
    } else {
        const auto printer = UsbPrinterOf(target, context.setupApi);
        ProgressReporter reporter(context.err, context.errIsTerminal, data);
        ProgressUsbPrintDevice::ScopedReporter scope(reporter);
        sent = UsbDevice(printer).SendPrintData(data);
    }
    if (!sent) {
        throw NoResult("the printer did not become idle; nothing was printed");
    }
    context.out << "sent " << data.size() << " bytes of print data\n";
}

void UpdateFirmware(Context& context, Target target, const std::vector<std::string>& positionals,
                    const FirmwareUpdateOptions& options)
{
    const auto arguments = TakeArguments(target, positionals, {"FILE"}, false);
    const Bytes data = ReadInputFile(arguments[0], "firmware file");
    const auto value =
        static_cast<std::uint32_t>(ParseNumber(options.value, "--value", 0, 0xFFFFFFFFu));
    const auto delayMs =
        static_cast<std::uint32_t>(ParseNumber(options.delayMs, "--delay", 0, 60000));
    const auto printer = UsbPrinterOf(target, context.setupApi);
    ProgressReporter reporter(context.err, context.errIsTerminal, data);
    ProgressUsbPrintDevice::ScopedReporter scope(reporter);
    UsbDevice device(printer);
    if (options.pbb) {
        device.SendPbbFw(data, value);
    } else {
        device.WriteFwData(delayMs, data, value);
    }
    context.out << "sent a " << (options.pbb ? "PBB " : "") << "firmware block of " << data.size()
                << " bytes (value " << value << ")\n";
}

} // namespace tp7xx::cli
