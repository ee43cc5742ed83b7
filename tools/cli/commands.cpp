#include "tools/cli/commands.h"

#include "common/unicode.h"
#include "lcl/network_configuration.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"
#include "native/native_printer_communication.h"
#include "route/route_device.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/input_files.h"
#include "tools/cli/progress_reporter.h"
#include "tools/cli/record_format.h"
#include "tools/shared/wide_text.h"

#include <cstdio>
#include <optional>

namespace tp7xx::cli {
namespace {

using quor::common::WideToUtf8;
using quor::native::UsbPrinter;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;

// Two digits at least: 10 becomes 0x0A. The text is four characters and a terminator, which fits
// the buffer.
std::string HexByte(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

// Words for the result of SetEthernet. A negative result from a queue does not get this far,
// because SetEthernet throws it with its reason.
std::string OutcomeText(int result)
{
    switch (result) {
    case quor::lcl::NetworkConfigurationConfirmed:
        return "written and confirmed by a read-back";
    case quor::lcl::NetworkConfigurationNotWritten:
        return "not written (the printer is still printing)";
    case quor::lcl::NetworkConfigurationUnconfirmed:
        return "written, but none of the 15 read-backs agreed";
    default:
        return "no result";
    }
}

// Shows each read-back of a written network configuration as it arrives; with --json they are
// collected into the result instead.
quor::lcl::ReadBackObserver ReportReadBacks(const Context& context, const Bytes& record,
                                            Json& readBacks)
{
    // The closure holds references to the context, the record and the list, so it must not be kept
    // beyond the call it was made for. SetEthernet has these in its own scope while the printer is
    // written.
    return [&context, &record, &readBacks](int attempt, const Bytes& readBack, bool agrees) {
        if (context.json) {
            readBacks.push_back(
                Json{{"attempt", attempt}, {"record", HexBytes(readBack)}, {"agrees", agrees}});
            return;
        }
        context.out << "read-back " << attempt << " of " << quor::lcl::NetworkConfigurationAttempts
                    << ": ";
        // Tested first, because the text for a differing record reads byte 0 and an empty
        // read-back has none.
        if (readBack.empty()) {
            context.out << "none (the printer is printing)";
        } else if (agrees) {
            context.out << "agrees";
        } else {
            context.out << "differs (byte 0 is " << HexByte(readBack[0]) << ", written "
                        << HexByte(record[0]) << ")";
        }
        // Flushed for each read-back, as the next one can be seconds away.
        context.out << '\n' << std::flush;
    };
}

// The host calls hand over an empty result with its reason beside it; here the reason goes on.
[[noreturn]] void FailWith(const quor::native::Failure& why, const std::string& fallback)
{
    // A code of Ok beside an empty result means that the call gave no reason, so the fallback text
    // is used. Otherwise the Failure is thrown whole, which keeps its code and cause for the error
    // report.
    if (why.code == quor::native::ResultCode::Ok) {
        throw NoResult(fallback);
    }
    throw quor::native::FailureError(why);
}

void WriteRows(Context& context, const Rows& rows) { context.out << FormatTable(rows); }

// The printer a command's error line names.
void Naming(Context& context, const Target& target) { context.printer = target.Describe(); }

// The printer of a --host, a --device or a queue's USB printer, as every surface takes it; the
// USB print interface is kept for the error line.
quor::native::Route RouteOf(Context& context, const Target& target)
{
    if (!target.host.empty()) {
        return HostRouteOf(target.host);
    }
    quor::native::Route route = quor::native::UsbRouteTo(UsbPrinterOf(target, context.setupApi));
    context.devicePath = WideToUtf8(route.printer.usbPrintDevicePath);
    return route;
}

UsbPrinter UsbDeviceOf(Context& context, const Target& target)
{
    return UsbPrinter(RouteOf(context, target).printer);
}

} // namespace

// dump throws on a string that is not valid UTF-8, so wide text from the library has to be
// converted before it goes into a document.
void Context::WriteJson(const Json& document) const { out << document.dump(2) << '\n'; }

Bytes ReadStatus(Context& context, const Target& target, bool network)
{
    if (target.IsDirect()) {
        return quor::native::ReadStatus(RouteOf(context, target));
    }
    quor::native::Failure why;
    Bytes record = quor::native::NativePrinterCommunication::GetStatus(
        Wide(target.queue).c_str(), network, false, context.setupApi, &why);
    if (record.empty()) {
        FailWith(why, "no status record from " + target.Describe());
    }
    return record;
}

// A variant of ReadStatus that treats a FailureError by route: for a queue it becomes an empty
// record, for a direct target a NoResult with the same text. Callers must therefore be ready for
// an empty record. Other exceptions pass through unchanged.
Bytes ReadStatusRecord(Context& context, const Target& target, bool network)
{
    try {
        return ReadStatus(context, target, network);
    } catch (const quor::native::FailureError& error) {
        if (!target.IsDirect()) {
            return {};
        }
        throw NoResult(error.what());
    }
}

void CheckStatusRecord(const Bytes& record)
{
    // An empty text means that no problem was found; any other text becomes the reason in the
    // failure.
    const std::wstring problem = quor::native::StatusRecordProblem(record);
    if (!problem.empty()) {
        throw quor::native::FailureError(quor::native::ResultCode::NotAStatusRecord,
                                         quor::native::Cause::NotAStatusRecord, problem);
    }
}

void ShowStatus(Context& context, Target target, const std::vector<std::string>& positionals,
                bool network, bool raw)
{
    TakeArguments(target, positionals, {}, true);
    Naming(context, target);
    // Both usage checks come before ReadStatus, so a wrong command line ends without the printer
    // being contacted.
    if (network && target.IsDirect()) {
        throw UsageError("--network chooses the route of a QUEUE; --host and --device name the "
                         "printer directly");
    }
    if (raw && context.json) {
        throw UsageError("--raw and --json exclude each other (the JSON has the record as 'raw')");
    }
    const Bytes record = ReadStatus(context, target, network);
    // The raw bytes are handed on as they came; what decodes them says when they cannot be a
    // status record.
    if (!raw) {
        CheckStatusRecord(record);
    }
    // Built for the three output forms, --raw included, before anything is written; bytes that it
    // refuses therefore leave no partial output.
    const quor::lcl::StatusInfo status(record);
    if (context.json) {
        context.WriteJson(StatusJson(status, record));
    } else if (raw) {
        context.out << HexBytes(record) << '\n';
    } else {
        WriteRows(context, StatusRows(status));
    }
}

void GetEthernet(Context& context, Target target, const std::vector<std::string>& positionals,
                 const std::string& outFile)
{
    TakeArguments(target, positionals, {}, false);
    Naming(context, target);
    const std::optional<OutputFile> output =
        outFile.empty() ? std::nullopt : std::optional<OutputFile>(OutputFile(outFile));
    Bytes record;
    if (target.device.empty()) {
        quor::native::Failure why;
        record = quor::native::NativePrinterCommunication::GetEthernetConfiguration(
            Wide(target.queue).c_str(), context.setupApi, &why);
        if (record.empty()) {
            FailWith(why, "no network configuration from " + target.Describe());
        }
    } else {
        context.devicePath = target.device;
        record = UsbPrinter(DirectUsbPrinter(target.device)).GetNetworkConfiguration();
        if (record.empty()) {
            throw NoResult("no network configuration from " + target.Describe(),
                           "the printer is still printing");
        }
    }
    if (output) {
        output->Write(record);
    }
    if (context.json) {
        Json result{{"record", HexBytes(record)}};
        if (output) {
            result["file"] = output->Path();
        }
        context.WriteJson(result);
    } else if (output) {
        context.out << "wrote the " << record.size() << "-byte record to " << output->Path()
                    << '\n';
    } else {
        context.out << HexBytes(record) << '\n';
    }
}

int SetEthernet(Context& context, Target target, const std::vector<std::string>& positionals)
{
    const auto arguments = TakeArguments(target, positionals, {"FILE"}, false);
    Naming(context, target);
    const Bytes record = ReadRecordFile(arguments[0], "record file",
                                        quor::lcl::commands::NetworkConfigurationLength);
    if (!context.json) {
        context.out << "writing the record; confirming with up to "
                    << quor::lcl::NetworkConfigurationAttempts << " read-backs "
                    << quor::lcl::NetworkConfigurationPauseMs / 1000 << " s apart\n"
                    << std::flush;
    }
    Json readBacks = Json::array();
    const auto observer = ReportReadBacks(context, record, readBacks);
    int result = 0;
    if (target.device.empty()) {
        quor::native::Failure why;
        result = quor::native::NativePrinterCommunication::SetEthernetConfiguration(
            Wide(target.queue).c_str(), record, context.setupApi, observer, &why);
        if (result < 0) {
            FailWith(why, "no result from " + target.Describe());
        }
    } else {
        context.devicePath = target.device;
        UsbPrinter device(DirectUsbPrinter(target.device));
        result =
            quor::lcl::ApplyNetworkConfiguration(device, record, quor::lcl::SleepFor, observer);
    }
    if (context.json) {
        context.WriteJson(Json{
            {"result", result}, {"resultText", OutcomeText(result)}, {"readBacks", readBacks}});
    } else {
        context.out << "result " << result << ": " << OutcomeText(result) << '\n';
    }
    return result == quor::lcl::NetworkConfigurationConfirmed ? ExitSuccess : ExitNoResult;
}

void ShowFirmware(Context& context, Target target, const std::vector<std::string>& positionals)
{
    TakeArguments(target, positionals, {}, false);
    Naming(context, target);
    const auto firmware = UsbDeviceOf(context, target).GetFirmwareVersion();
    // An empty optional is the library's way to say that the printer was busy; it becomes a
    // NoResult, so the rows below can rely on a value.
    if (!firmware) {
        throw NoResult(target.Describe() + " is still printing; no firmware version was read");
    }
    if (context.json) {
        context.WriteJson(FirmwareJson(*firmware));
    } else {
        WriteRows(context, FirmwareRows(*firmware));
    }
}

void ShowPbb(Context& context, Target target, const std::vector<std::string>& positionals)
{
    TakeArguments(target, positionals, {}, false);
    Naming(context, target);
    const auto pbb = UsbDeviceOf(context, target).GetPbbConfiguration();
    if (!pbb) {
        throw NoResult(target.Describe() + " is still printing; no PBB configuration was read");
    }
    if (context.json) {
        context.WriteJson(PbbJson(*pbb));
    } else {
        WriteRows(context, PbbRows(*pbb));
    }
}

void ShowNfc(Context& context, Target target, const std::vector<std::string>& positionals)
{
    TakeArguments(target, positionals, {}, false);
    Naming(context, target);
    const auto tag = UsbDeviceOf(context, target).GetNfcTagData();
    // No value here means that the printer was not idle, which is not the same as a roll without a
    // tag.
    if (!tag) {
        throw NoResult(target.Describe() + " is not idle; no NFC tag data was read");
    }
    if (context.json) {
        context.WriteJson(NfcJson(*tag));
    } else {
        WriteRows(context, NfcRows(*tag));
    }
}

void SetDensity(Context& context, Target target, const std::vector<std::string>& positionals)
{
    const auto arguments = TakeArguments(target, positionals, {"N"}, false);
    Naming(context, target);
    // The printer takes one byte; a larger number would be cut silently.
    const auto density = ParseNumber(arguments[0], "density", 0, 255);
    // The range check above makes the cast lossless: 255 is the largest value that gets here.
    UsbDeviceOf(context, target).SetPrintDensity(static_cast<std::uint16_t>(density));
    // Shown in both output forms, because the call returns nothing that tells whether the printer
    // took the value.
    const char* const caveat = "sent, unless the printer was not idle (it confirms neither way)";
    if (context.json) {
        context.WriteJson(Json{{"density", density}, {"note", caveat}});
    } else {
        context.out << "density " << density << " " << caveat << '\n';
    }
}

void Print(Context& context, Target target, const std::vector<std::string>& positionals)
{
    const auto arguments = TakeArguments(target, positionals, {"FILE"}, true);
    Naming(context, target);
    const InputBytes data = ReadInputBytes(arguments[0], "print file");
    const quor::native::Route route = RouteOf(context, target);
    ProgressReporter reporter(context.err, context.errIsTerminal, data.View());
    if (!quor::native::SendPrintData(route, data.View(), &reporter)) {
        throw NoResult(target.Describe() + " did not become idle; nothing was printed");
    }
    if (context.json) {
        context.WriteJson(Json{{"sentBytes", data.Size()}, {"file", arguments[0]}});
    } else {
        context.out << "sent " << data.Size() << " bytes of print data\n";
    }
}

} // namespace tp7xx::cli
