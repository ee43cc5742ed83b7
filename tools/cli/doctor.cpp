#include "tools/cli/doctor.h"

#include "common/exception.h"
#include "common/tcp_print_device.h"
#include "common/unicode.h"
#include "common/usb_print_device.h"
#include "lcl/device_exchange.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"
#include "lcl/tp_exception.h"
#include "lcl/discovery/spooler_info.h"
#include "net/network_info.h"
#include "net/printer_port.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/error_text.h"
#include "tools/cli/queue_route.h"
#include "tools/cli/record_format.h"
#include "tools/cli/wide_text.h"

#include <memory>
#include <optional>

namespace tp7xx::cli {
namespace {

using quor::common::WideToUtf8;
using Json = nlohmann::ordered_json;

// Unwinds the walk at the first failed step.
struct StepFailed {};

class RouteWalk {
public:
    RouteWalk(Context& context) : context(context) {}

    std::vector<DoctorStep> Walk(const Target& target)
    {
        try {
            if (!target.host.empty()) {
                WalkHost(target.host);
            } else if (!target.device.empty()) {
                WalkDevice(target.device);
            } else {
                WalkQueue(target.queue);
            }
        } catch (const StepFailed&) {
        }
        return steps;
    }

private:
    void Pass(const std::string& step, const std::string& detail)
    {
        steps.push_back({step, true, detail, {}, {}});
    }
    [[noreturn]] void Fail(const std::string& step, const std::string& detail,
                           const std::string& why, const std::string& hint)
    {
        steps.push_back({step, false, detail, why, hint});
        throw StepFailed();
    }
    [[noreturn]] void FailWith(const std::string& step, const std::string& detail,
                               const quor::common::Exception& error)
    {
        const ErrorText text = DescribeError(error, context.log);
        Fail(step, detail, text.reason, text.hint);
    }

    void WalkQueue(const std::string& queue)
    {
        const QueueRoute route = QueueRouteOf(queue);
        if (!route.failure.empty()) {
            Fail("queue", route.failure,
                 "the " + SpoolerName() + " could not be asked, so nothing is known of the queue",
                 "start the " + SpoolerName() +
                     " service, or point the settings at one that runs, then try again");
        }
        if (!route.known) {
            Fail("queue", "the " + SpoolerName() + " knows no usable queue '" + queue + "'",
                 "there is no queue of that name, or it has no driver or no port (queue names "
                 "are case-sensitive)",
                 "'tp7xx list --all' shows the queues; copy the name exactly");
        }
        Pass("queue", "known to the " + SpoolerName() + ": driver '" + route.driver + "', port '" +
                          route.port + "'");
        if (route.usb) {
            Pass("route", "USB: the port '" + route.port + "' is a USB port");
            const auto printer = FindQueuePrinter(queue);
            Exchange(*printer, [&] {
                return std::make_unique<quor::common::UsbPrintDevice>(printer->usbPrintDevicePath);
            });
            return;
        }
        Pass("route", "network: the port '" + route.port + "' is not a USB port");
        const std::string host = PortHost(route.port);
        const std::wstring address = quor::NetworkInfo().GetIPAddress(Wide(route.port).c_str(), 1);
        if (address.empty()) {
            Fail("name-resolution", "'" + host + "' does not resolve to an address",
                 "the name is unknown to the name service, or it has no IPv4 or IPv6 address",
                 "check the name (DNS, the hosts file), or put the printer's IP address in the "
                 "port");
        }
        Pass("name-resolution", "'" + host + "' is " + WideToUtf8(address));
        ConnectTcp(quor::lcl::NetworkPrinterInfo(Wide(queue)), address,
                   quor::common::TcpPrintDevice::PrinterPort);
    }

    void WalkHost(const std::string& text)
    {
        const quor::PrinterAddress parsed = ParseHost(text);
        Pass("address",
             "host '" + WideToUtf8(parsed.host) + "', port " + std::to_string(parsed.port));
        const std::wstring address = quor::ResolvePrinterHost(parsed.host);
        if (address.empty()) {
            Fail("name-resolution", "'" + WideToUtf8(parsed.host) + "' does not resolve",
                 "the name is unknown to the name service, or it has no IPv4 or IPv6 address",
                 "check the name (DNS, the hosts file), or give the printer's IP address");
        }
        Pass("name-resolution", "'" + WideToUtf8(parsed.host) + "' is " + WideToUtf8(address));
        ConnectTcp(DirectNetworkPrinter(text), address, parsed.port);
    }

    void WalkDevice(const std::string& path)
    {
        Pass("device", "USB print interface '" + path + "'");
        const quor::lcl::DeviceInfo printer = DirectUsbPrinter(path);
        Exchange(printer, [&] {
            return std::make_unique<quor::common::UsbPrintDevice>(printer.usbPrintDevicePath);
        });
    }

    // The port's own address setting, before any resolution.
    std::string PortHost(const std::string& port)
    {
        const std::wstring name = Wide(port);
        quor::PrinterPort printerPort(name.c_str());
        wchar_t buffer[quor::PrinterPort::BufferLength] = {};
        if (printerPort.GetIPAddress(buffer) > 0) {
            Pass("port-address", "the port's IP address is '" + WideToUtf8(buffer) + "'");
            return WideToUtf8(buffer);
        }
        if (printerPort.GetHostName(buffer) > 0) {
            Pass("port-address", "the port's host name is '" + WideToUtf8(buffer) + "'");
            return WideToUtf8(buffer);
        }
        Fail("port-address", "the port '" + port + "' has no IP address and no host name",
             "it is no TCP/IP port, or its address setting is empty", PortAddressHint());
    }

    std::optional<quor::lcl::DeviceInfo> FindQueuePrinter(const std::string& queue)
    {
        try {
            auto printers = PrintersOver(context.setupApi);
            for (const auto& printer : printers.GetConnectedPrinters()) {
                if (printer.printerName == Wide(queue)) {
                    Pass("usb-device", "found at '" + WideToUtf8(printer.usbPrintDevicePath) + "'");
                    return printer;
                }
            }
        } catch (const quor::common::Exception& error) {
            FailWith("usb-device", "the USB printers could not be listed", error);
        }
        Fail("usb-device", "no connected supported USB printer serves the queue '" + queue + "'",
             "the printer is switched off or unplugged, is no supported model, or is tied to "
             "another queue",
             "plug it in and switch it on; 'tp7xx list' shows the USB printers and their queues");
    }

    void ConnectTcp(const quor::lcl::DeviceInfo& printer, const std::wstring& address,
                    std::uint16_t port)
    {
        Exchange(printer,
                 [&] { return std::make_unique<quor::common::TcpPrintDevice>(address, port); });
    }

    template <class Open>
    void Exchange(const quor::lcl::DeviceInfo& printer, Open open)
    {
        context.log.ClearErrors();
        std::optional<quor::lcl::PrinterAccessSynchronizer> lock;
        try {
            lock.emplace(printer, 0);
        } catch (const quor::lcl::PrinterBuzyException&) {
            Fail("lock", "the printer's access lock is held",
                 "another program (or another tp7xx) is talking to the printer right now",
                 "wait until it is done, then run doctor again");
        } catch (const quor::common::Exception& error) {
            FailWith("lock", "the printer's access lock could not be taken", error);
        }
        Pass("lock", "free (held for the steps below, then given back)");
        std::unique_ptr<quor::common::ITpPrintDevice> device;
        try {
            device = open();
        } catch (const quor::common::Exception& error) {
            FailWith("connect", "cannot open a connection to the printer", error);
        }
        Pass("connect", "connected");
        std::vector<std::uint8_t> record;
        try {
            quor::lcl::WriteFrame(
                *device,
                quor::lcl::commands::StatusRequest(quor::lcl::commands::HostStatusArgument),
                L"doctor");
            quor::lcl::ReadReply(*device, record, quor::lcl::commands::StatusReplyLength,
                                 L"doctor");
        } catch (const quor::common::Exception& error) {
            FailWith("status-exchange", "the status request got no record", error);
        }
        Pass("status-exchange", "a " + std::to_string(record.size()) + "-byte status record");
        Readiness(quor::lcl::StatusInfo(record));
    }

    void Readiness(const quor::lcl::StatusInfo& status)
    {
        const std::string state = WideToUtf8(status.printStateText);
        const std::string details = "error '" + WideToUtf8(status.errorStatusText) + "', media '" +
                                    WideToUtf8(status.mediaStatusText) + "', cutter '" +
                                    WideToUtf8(status.cutterStatusText) + "'";
        if (status.printState == quor::lcl::StatusInfo::Idle) {
            Pass("readiness", "idle; " + details);
            return;
        }
        if (status.printState == quor::lcl::StatusInfo::Printing) {
            Fail("readiness", "the printer is printing",
                 "a print job is running; commands that need an idle printer wait for it or are "
                 "refused",
                 "wait until the job has ended, then run doctor again");
        }
        Fail("readiness", "the printer is not ready: " + state, details,
             "look at the printer (media, cover, cutter, error light), then run doctor again");
    }

    Context& context;
    std::vector<DoctorStep> steps;
};

Json StepsJson(const Target& target, const std::vector<DoctorStep>& steps)
{
    Json list = Json::array();
    for (const auto& step : steps) {
        Json item{{"step", step.step}, {"ok", step.ok}, {"detail", step.detail}};
        if (!step.ok) {
            item["why"] = step.why;
            item["try"] = step.hint;
        }
        list.push_back(item);
    }
    const bool ok = !steps.empty() && steps.back().ok;
    Json result{{"printer", target.Describe()}, {"ok", ok}};
    if (!ok && !steps.empty()) {
        result["failedStep"] = steps.back().step;
    }
    result["steps"] = list;
    return result;
}

void WriteSteps(std::ostream& out, const Target& target, const std::vector<DoctorStep>& steps)
{
    out << "doctor: " << target.Describe() << '\n';
    for (const auto& step : steps) {
        const std::string name =
            step.step + std::string(16 - std::min<std::size_t>(15, step.step.size()), ' ');
        out << (step.ok ? "  ok    " : "  FAIL  ") << name << step.detail << '\n';
        if (!step.ok) {
            out << "        why: " << step.why << '\n' << "        try: " << step.hint << '\n';
        }
    }
    const bool ok = !steps.empty() && steps.back().ok;
    out << (ok ? "every step passed\n" : "stopped at the step '" + steps.back().step + "'\n");
}

} // namespace

std::vector<DoctorStep> DiagnoseRoute(Context& context, const Target& target)
{
    return RouteWalk(context).Walk(target);
}

int Doctor(Context& context, Target target, const std::vector<std::string>& positionals)
{
    TakeArguments(target, positionals, {}, true);
    context.printer = target.Describe();
    const auto steps = DiagnoseRoute(context, target);
    if (context.json) {
        context.WriteJson(StepsJson(target, steps));
    } else {
        WriteSteps(context.out, target, steps);
    }
    return !steps.empty() && steps.back().ok ? ExitSuccess : ExitNoResult;
}

} // namespace tp7xx::cli
