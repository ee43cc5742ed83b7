// list: the connected supported USB printers; list --all: every print queue with its route and
// whether a supported printer answers on it.
#include "common/unicode.h"
#include "lcl/status_info.h"
#include "native/native_printer_communication.h"
#include "net/network_info.h"
#include "tools/cli/commands.h"
#include "tools/cli/queue_route.h"
#include "tools/cli/record_format.h"
#include "tools/cli/wide_text.h"

#include <cstdio>

namespace tp7xx::cli {
namespace {

using quor::common::WideToUtf8;
using Json = nlohmann::ordered_json;

std::string ModelName(const quor::lcl::Printers& printers, const quor::lcl::DeviceInfo& printer)
{
    if (!printers.IsPrinterSupported(printer.vendorId, printer.productId)) {
        return "unsupported model";
    }
    return WideToUtf8(printers.GetPrinterHardwareInfo(printer.vendorId, printer.productId).name);
}

std::string Ids(const quor::lcl::DeviceInfo& printer)
{
    char ids[32];
    std::snprintf(ids, sizeof ids, "%04X:%04X", static_cast<unsigned>(printer.vendorId),
                  static_cast<unsigned>(printer.productId));
    return ids;
}

void ListConnected(Context& context)
{
    auto printers = PrintersOver(context.setupApi);
    const auto connected = printers.GetConnectedPrinters();
    Json list = Json::array();
    for (const auto& printer : connected) {
        const Rows rows = {{"model", ModelName(printers, printer)},
                           {"vendor:product", Ids(printer)},
                           {"device path", WideToUtf8(printer.usbPrintDevicePath)},
                           {"queue", WideToUtf8(printer.printerName)}};
        if (context.json) {
            list.push_back(Json{{"model", rows[0].second},
                                {"vendorProduct", rows[1].second},
                                {"devicePath", rows[2].second},
                                {"queue", rows[3].second}});
        } else {
            context.out << FormatTable(rows) << '\n';
        }
    }
    if (context.json) {
        context.WriteJson(Json{{"printers", list}});
    } else if (connected.empty()) {
        context.out << "no connected supported USB printer\n";
    }
}

struct QueueReport {
    std::string queue;
    QueueRoute route;
    std::string via;    // device path or address; empty when the route ends before
    std::string answer; // the printer's print state, or why nothing answers
    bool answers = false;
};

QueueReport ReportQueue(Context& context, const std::string& queue,
                        const std::vector<quor::lcl::DeviceInfo>& connected)
{
    QueueReport report{queue, QueueRouteOf(queue), {}, {}, false};
    if (!report.route.known) {
        report.answer = report.route.failure.empty()
                            ? "the " + SpoolerName() + " gives no driver or port"
                            : report.route.failure;
        return report;
    }
    if (report.route.usb) {
        for (const auto& printer : connected) {
            if (printer.printerName == Wide(queue)) {
                report.via = WideToUtf8(printer.usbPrintDevicePath);
                break;
            }
        }
        if (report.via.empty()) {
            report.answer = "no connected supported USB printer serves it";
            return report;
        }
    } else {
        report.via =
            WideToUtf8(quor::NetworkInfo().GetIPAddress(Wide(report.route.port).c_str(), 1));
        if (report.via.empty()) {
            report.answer = "its port has no address that resolves";
            return report;
        }
    }
    const auto record = quor::native::NativePrinterCommunication::GetStatus(
        Wide(queue).c_str(), !report.route.usb, false, context.setupApi);
    report.answers = !record.empty();
    report.answer = report.answers ? WideToUtf8(quor::lcl::StatusInfo(record).printStateText)
                                   : "no supported printer answers";
    return report;
}

void ListAll(Context& context)
{
    const auto names = ListQueueNames();
    auto printers = PrintersOver(context.setupApi);
    const auto connected = printers.GetConnectedPrinters();
    Json list = Json::array();
    for (const auto& name : names) {
        const QueueReport report = ReportQueue(context, name, connected);
        const std::string route = !report.route.known ? "" : (report.route.usb ? "usb" : "network");
        if (context.json) {
            list.push_back(Json{{"queue", report.queue},
                                {"driver", report.route.driver},
                                {"port", report.route.port},
                                {"route", route},
                                {report.route.usb ? "devicePath" : "address", report.via},
                                {"answers", report.answers},
                                {"state", report.answer}});
            continue;
        }
        context.out << FormatTable({{"queue", report.queue},
                                    {"driver", report.route.driver},
                                    {"port", report.route.port},
                                    {"route", route.empty() ? "none" : route},
                                    {report.route.usb ? "device path" : "address", report.via},
                                    {"printer",
                                     report.answers ? "answers: " + report.answer : report.answer}})
                    << '\n';
    }
    if (context.json) {
        context.WriteJson(Json{{"queues", list}});
    } else if (names.empty()) {
        context.out << "the " << SpoolerName() << " lists no print queue\n";
    }
}

} // namespace

void ListPrinters(Context& context, const ListOptions& options)
{
    if (options.all) {
        ListAll(context);
    } else {
        ListConnected(context);
    }
}

} // namespace tp7xx::cli
