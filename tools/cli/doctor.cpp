#include "tools/cli/doctor.h"

#include "common/exception.h"
#include "common/quoted_input.h"
#include "common/unicode.h"
#include "lcl/device_exchange.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"
#include "lcl/tp_exception.h"
#include "lcl/discovery/spooler_info.h"
#include "native/c_result.h"
#include "net/printer_port.h"
#include "route/direct_route.h"
#include "route/queue_route.h"
#include "route/route_device.h"
#include "tools/cli/record_format.h"
#include "tools/shared/terminal_text.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/error_text.h"
#include "tools/shared/wide_text.h"

#include <memory>
#include <optional>

namespace tp7xx::cli {
namespace {

using quor::common::QuotedInput;
using quor::common::WideToUtf8;
using quor::native::Failure;
using Json = nlohmann::ordered_json;

// Unwinds the walk at the first failed step.
struct StepFailed {};

class RouteWalk {
public:
    RouteWalk(Context& context) : context(context) {}

    std::vector<DoctorStep> Walk(const Target& target)
    {
        try {
            // The first non-empty field decides, host before device; the queue is walked when both
            // are empty.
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
        steps.push_back({step, true, detail, {}, {}, 0});
    }
    [[noreturn]] void Fail(const std::string& step, const std::string& detail,
                           const std::string& why, const std::string& hint, int code)
    {
        steps.push_back({step, false, detail, why, hint, code});
        throw StepFailed();
    }
    // The step fails with the reason and advice every command gives for the same failure.
    [[noreturn]] void Fail(const std::string& step, const std::string& detail,
                           const Failure& failure)
    {
        const ErrorText text = DescribeFailure(failure);
        Fail(step, detail, text.reason, text.hint, quor::native::CResult(failure.code));
    }
    [[noreturn]] void FailWith(const std::string& step, const std::string& detail,
                               const quor::common::Exception& error,
                               const std::wstring& usbDevicePath = {})
    {
        Fail(step, detail, FailureOfError(error, WideToUtf8(usbDevicePath)));
    }

    // One step of the library's own route: its failure is the one the commands report.
    template <class Work>
    auto Step(const std::string& step, const std::string& detail, Work&& work) -> decltype(work())
    {
        // A FailureError carries a finished Failure, which is reported unchanged; other library
        // exceptions are translated by FailWith first. Both handlers end in a throw, so a value is
        // returned only when the work succeeded.
        try {
            return work();
        } catch (const quor::native::FailureError& error) {
            Fail(step, detail, error.Get());
        } catch (const quor::common::Exception& error) {
            FailWith(step, detail, error);
        }
    }

    void WalkQueue(const std::string& queue)
    {
        const std::wstring name = Wide(queue);
        const std::string spooler = WideToUtf8(quor::native::SpoolerName());
        const quor::native::SpoolerInfo info(name.c_str());
        const Failure problem = quor::native::QueueProblem(name, info);
        if (problem.code != quor::native::ResultCode::Ok) {
            Fail("queue",
                 problem.cause == quor::native::Cause::SpoolerUnavailable
                     ? spooler + " could not be asked about the queue " + QuotedInput(queue)
                     : spooler + " knows no usable queue " + QuotedInput(queue),
                 problem);
        }
        const std::string port = WideToUtf8(info.portName);
        Pass("queue", "known to " + spooler + ": driver " +
                          QuotedInput(WideToUtf8(info.driverName)) + ", port " + QuotedInput(port));
        if (quor::native::KindOfPort(info) == quor::native::Route::Kind::Usb) {
            Pass("route", "USB: the port " + QuotedInput(port) + " is a USB port");
            const quor::lcl::DeviceInfo printer =
                Step("usb-device", "no connected USB printer was found for the queue", [&] {
                    return quor::native::ConnectedPrinterOfQueue(name, info, context.setupApi);
                });
            Pass("usb-device", "found at " + QuotedInput(WideToUtf8(printer.usbPrintDevicePath)));
            Exchange(quor::native::UsbRouteTo(printer));
            return;
        }
        Pass("route", "network: the port " + QuotedInput(port) + " is a network port");
        const quor::PortAddressSetting setting =
            Step("port-address", "the port gives no address of a network printer",
                 [&] { return quor::native::PortAddressOfQueue(name, info); });
        const std::string host = WideToUtf8(setting.host);
        Pass("port-address", std::string("the port's ") +
                                 (setting.isHostName ? "host name" : "IP address") + " is " +
                                 QuotedInput(host));
        const std::wstring address =
            Step("name-resolution", QuotedInput(host) + " does not resolve to an address",
                 [&] { return quor::native::ResolvePortAddress(name, info, setting); });
        Pass("name-resolution", QuotedInput(host) + " is " + WideToUtf8(address));
        Exchange(quor::native::NetworkRouteTo(name, address));
    }

    void WalkHost(const std::string& text)
    {
        const quor::PrinterAddress parsed = ParseHost(text);
        Pass("address", "host " + QuotedInput(WideToUtf8(parsed.host)) + ", port " +
                            std::to_string(parsed.port));
        const quor::native::Route route =
            Step("name-resolution", QuotedInput(WideToUtf8(parsed.host)) + " does not resolve",
                 [&] { return HostRouteOf(text); });
        Pass("name-resolution",
             QuotedInput(WideToUtf8(parsed.host)) + " is " + WideToUtf8(route.address));
        Exchange(route);
    }

    void WalkDevice(const std::string& path)
    {
        Pass("device", "USB print interface " + QuotedInput(path));
        Exchange(quor::native::DeviceRoute(Wide(path)));
    }

    // The exchange of one status request in its steps, each told apart: the route's lock, its
    // transport, the request and its reply.
    void Exchange(const quor::native::Route& route)
    {
        const quor::lcl::DeviceInfo& printer = route.printer;
        std::optional<quor::lcl::PrinterAccessSynchronizer> lock;
        try {
            lock.emplace(printer, 0);
        } catch (const quor::lcl::PrinterBuzyException& error) {
            Fail("lock", "the printer's access lock is held", FailureOfError(error));
        } catch (const quor::common::Exception& error) {
            FailWith("lock", "the printer's access lock could not be taken", error,
                     printer.usbPrintDevicePath);
        }
        Pass("lock", "free (held for the steps below, then given back)");
        std::unique_ptr<quor::common::ITpPrintDevice> device;
        try {
            device = quor::native::OpenTransport(route);
        } catch (const quor::common::Exception& error) {
            FailWith("connect", "cannot open a connection to the printer", error,
                     printer.usbPrintDevicePath);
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
            FailWith("status-exchange", "the status request got no record", error,
                     printer.usbPrintDevicePath);
        }
        const std::wstring problem = quor::native::StatusRecordProblem(record);
        if (!problem.empty()) {
            Fail("status-exchange", "a 32-byte reply that is no status record",
                 quor::native::MakeFailure(quor::native::ResultCode::NotAStatusRecord,
                                           quor::native::Cause::NotAStatusRecord, problem));
        }
        Pass("status-exchange", "a " + std::to_string(record.size()) + "-byte status record");
        Readiness(quor::lcl::StatusInfo(record));
    }

    // Only Idle passes. Printing and the remaining states fail with TP7XX_ERROR_NOT_READY, so a
    // printer that answers properly but is not idle still gives a failing exit status.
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
        // Printing is told apart because waiting is enough there, while the states below need
        // someone to look at the printer.
        if (status.printState == quor::lcl::StatusInfo::Printing) {
            Fail("readiness", "the printer is printing",
                 "a print job is running; commands that need an idle printer wait for it or are "
                 "refused",
                 "wait until the job has ended, then run doctor again", TP7XX_ERROR_NOT_READY);
        }
        // The error, media and cutter texts serve as the reason here, since the state text alone
        // does not tell which part needs attention.
        Fail("readiness", "the printer is not ready: " + state, details,
             "look at the printer (media, cover, cutter, error light), then run doctor again",
             TP7XX_ERROR_NOT_READY);
    }

    Context& context;
    std::vector<DoctorStep> steps;
};

// The ordered JSON type keeps keys as inserted, so the verdict comes before the list: a walk
// stopped by a held lock gives printer, ok false, failedStep "lock", then steps. The keys why, try
// and code appear on the failed step only.
Json StepsJson(const Target& target, const std::vector<DoctorStep>& steps)
{
    Json list = Json::array();
    for (const auto& step : steps) {
        Json item{{"step", step.step}, {"ok", step.ok}, {"detail", step.detail}};
        if (!step.ok) {
            item["why"] = step.why;
            item["try"] = step.hint;
            item["code"] = step.code;
        }
        list.push_back(item);
    }
    // Looking at the last step is enough, because nothing is appended after a failure.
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
    out << "doctor: " << ShownText(target.Describe()) << '\n';
    for (const auto& step : steps) {
        const std::string name =
            step.step + std::string(16 - std::min<std::size_t>(15, step.step.size()), ' ');
        out << (step.ok ? "  ok    " : "  FAIL  ") << name << ShownText(step.detail) << '\n';
        if (!step.ok) {
            out << "        why: " << ShownText(step.why) << '\n'
                << "        try: " << ShownText(step.hint) << '\n';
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
    // Set before the walk, so that an error leaving it can still be told with the printer's name.
    context.printer = target.Describe();
    const auto steps = DiagnoseRoute(context, target);
    if (context.json) {
        context.WriteJson(StepsJson(target, steps));
    } else {
        WriteSteps(context.out, target, steps);
    }
    // A failed step is not raised as an error: the report above has already told it, and only the
    // exit status remains to be set.
    return !steps.empty() && steps.back().ok ? ExitSuccess : ExitNoResult;
}

} // namespace tp7xx::cli
