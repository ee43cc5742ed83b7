// list: the connected supported USB printers; list --all: every print queue with its route and
// whether a supported printer answers on it.
#include "common/unicode.h"
#include "lcl/status_info.h"
#include "route/queue_route.h"
#include "route/route_device.h"
#include "tools/cli/commands.h"
#include "tools/shared/error_text.h"
#include "tools/cli/queue_route.h"
#include "tools/cli/record_format.h"
#include "tools/shared/wide_text.h"

#include <cstdio>

namespace tp7xx::cli {
namespace {

using quor::common::WideToUtf8;
using Json = nlohmann::ordered_json;

// Hardware info is looked up only for a vendor and product pair that `printers` supports; any
// other pair gets the fixed text, so the model row is filled either way.
std::string ModelName(const quor::lcl::Printers& printers, const quor::lcl::DeviceInfo& printer)
{
    if (!printers.IsPrinterSupported(printer.vendorId, printer.productId)) {
        return "unsupported model";
    }
    return WideToUtf8(printers.GetPrinterHardwareInfo(printer.vendorId, printer.productId).name);
}

// Both ids are padded to four upper-case hex digits: vendor 0x12 and product 0xAB34 give
// "0012:AB34".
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
        // Both output forms read these rows. The JSON branch takes the values by position, so
        // moving or inserting a row here means changing its indexes too.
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
    // JSON output is one document written after the loop, and no printers gives an empty
    // "printers" array. The plain sentence for an empty list is therefore kept out of the JSON
    // form.
    if (context.json) {
        context.WriteJson(Json{{"printers", list}});
    } else if (connected.empty()) {
        context.out << "no connected supported USB printer\n";
    }
}

// One queue's result, filled step by step in ReportQueue. Fields not reached keep their defaults,
// so a report that ends early shows how far the queue got.
struct QueueReport {
    std::string queue;
    std::string driver;
    std::string port;
    std::string route;  // "usb", "network", or empty when the queue is not usable
    std::string via;    // device path or address; empty when the route ends before
    std::string answer; // the printer's print state, or why nothing answers
    bool answers = false;
    int code = 0; // the library's result code of the failure, 0 when the printer answers
};

// Sets only the reason and the code. Route and via keep what was found before the failure.
void Failed(QueueReport& report, const quor::native::Failure& failure)
{
    report.answer = DescribeFailure(failure).reason;
    report.code = quor::native::CResult(failure.code);
}

QueueReport ReportQueue(Context& context, const std::string& queue)
{
    const std::wstring name = Wide(queue);
    const quor::native::SpoolerInfo spooler(name.c_str());
    QueueReport report;
    report.queue = queue;
    report.driver = WideToUtf8(spooler.driverName);
    report.port = WideToUtf8(spooler.portName);
    const quor::native::Failure problem = quor::native::QueueProblem(name, spooler);
    if (problem.code != quor::native::ResultCode::Ok) {
        Failed(report, problem);
        return report;
    }
    report.route =
        quor::native::KindOfPort(spooler) == quor::native::Route::Kind::Usb ? "usb" : "network";
    std::wstring devicePath;
    try {
        // The queue's printer asked the way tp7xx_open_queue asks it: its port decides the route.
        const quor::native::Route route = quor::native::RouteQueue(
            name, spooler, quor::native::RouteChoice::ByPort, context.setupApi);
        devicePath = route.printer.usbPrintDevicePath;
        report.via =
            WideToUtf8(route.kind == quor::native::Route::Kind::Usb ? devicePath : route.address);
        const std::vector<std::uint8_t> record = quor::native::ReadStatus(route);
        const std::wstring implausible = quor::native::StatusRecordProblem(record);
        if (!implausible.empty()) {
            Failed(report,
                   quor::native::MakeFailure(quor::native::ResultCode::NotAStatusRecord,
                                             quor::native::Cause::NotAStatusRecord, implausible));
            return report;
        }
        report.answers = true;
        report.answer = WideToUtf8(quor::lcl::StatusInfo(record).printStateText);
    } catch (const quor::native::FailureError& error) {
        Failed(report, error.Get());
    } catch (const quor::common::Exception& error) {
        Failed(report, FailureOfError(error, WideToUtf8(devicePath)));
    }
    return report;
}

// Reports the queues one after another in the order ListQueueNames gives them. If the names cannot
// be fetched, that call throws before anything is written.
void ListAll(Context& context)
{
    const auto names = ListQueueNames();
    Json list = Json::array();
    for (const auto& name : names) {
        const QueueReport report = ReportQueue(context, name);
        // False for an empty route as well, so a queue without a usable route appears with an
        // "address" entry that is empty.
        const bool usb = report.route == "usb";
        if (context.json) {
            Json entry{{"queue", report.queue},
                       {"driver", report.driver},
                       {"port", report.port},
                       {"route", report.route},
                       {usb ? "devicePath" : "address", report.via},
                       {"answers", report.answers},
                       {"state", report.answer}};
            // The key is left out when the code is 0, so its presence marks a failure. The table
            // form shows the reason but not the code.
            if (report.code != 0) {
                entry["code"] = report.code;
            }
            list.push_back(entry);
            continue;
        }
        // Tables go out queue by queue while the listing runs, each followed by a blank line. JSON
        // entries are collected and written once after the loop.
        context.out << FormatTable({{"queue", report.queue},
                                    {"driver", report.driver},
                                    {"port", report.port},
                                    {"route", report.route.empty() ? "none" : report.route},
                                    {usb ? "device path" : "address", report.via},
                                    {"printer",
                                     report.answers ? "answers: " + report.answer : report.answer}})
                    << '\n';
    }
    if (context.json) {
        context.WriteJson(Json{{"queues", list}});
    } else if (names.empty()) {
        context.out << WideToUtf8(quor::native::SpoolerName()) << " lists no print queue\n";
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
