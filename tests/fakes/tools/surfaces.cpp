/*
 * Puts the same printer target to the command line tool, the C API, the Python package and the
 * exporter, and reduces each reply to a SurfaceAnswer so that codes and texts can be compared. Ask
 * picks the route; the helpers before it build the arguments or calls and translate the output.
 * Codes from -100 downwards are made up here for replies without a usable result, which keeps them
 * apart from a record's 0. ExpectOneVerdict and ExpectSameReason then turn the collected answers
 * into test expectations.
 */
#include "fakes/tools/surfaces.h"

#include "native/capi/printer_handle.h"
#include "native/export/tp7xx.h"
#include "fakes/tools/exporter_surface.h"
#include "fakes/tools/python_surface.h"
#include "fakes/tools/run_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace tp7xx::test {
namespace {

std::vector<std::string> Arguments(const std::string& command, TargetKind kind,
                                   const std::string& name)
{
    std::vector<std::string> arguments;
    switch (kind) {
    case TargetKind::Host:
        arguments = {command, "--host", name, "--json"};
        break;
    case TargetKind::Device:
        arguments = {command, "--device", name, "--json"};
        break;
    case TargetKind::Queue:
    default:
        // A queue name is the positional argument. For status on a queue Q the result is "status Q
        // --json --network"; doctor gets the same without --network.
        arguments = {command, name, "--json"};
        if (command != "doctor") {
            arguments.emplace_back("--network");
        }
        break;
    }
    // One poll is enough for a verdict, and the count lets the in-process run come to an end.
    if (command == "watch") {
        arguments.insert(arguments.end(), {"--count", "1"});
    }
    return arguments;
}

// Only an "error" object changes the default answer, so a status record leaves code 0 and empty
// texts. Parsing is told not to throw; malformed text gives a discarded value, which is no object.
SurfaceAnswer StatusAnswer(const CliRun& run)
{
    SurfaceAnswer answer;
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    if (json.is_object() && json.contains("error")) {
        const auto& error = json.at("error");
        // An error document without a code still has to differ from a record when the run failed:
        // exit status 2 becomes -102.
        answer.code = error.value("code", run.exitStatus == 0 ? 0 : -100 - run.exitStatus);
        answer.text = error.value("message", "");
        answer.hint = error.value("try", "");
    }
    return answer;
}

SurfaceAnswer DoctorAnswer(const CliRun& run)
{
    SurfaceAnswer answer;
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    // Without at least one step there is no verdict to read, and back() on an empty array would be
    // undefined. The raw output becomes the text so that a failed expectation shows what the tool
    // printed.
    if (!json.is_object() || !json.contains("steps") || json.at("steps").empty()) {
        answer.code = -100 - run.exitStatus;
        answer.text = run.out + run.err;
        return answer;
    }
    // The last step decides: if it is ok the answer stays at code 0, otherwise its code, reason,
    // advice and name are taken over.
    const auto& last = json.at("steps").back();
    if (!last.at("ok").get<bool>()) {
        answer.code = last.value("code", 0);
        answer.text = last.value("why", "");
        answer.hint = last.value("try", "");
        answer.step = last.value("step", "");
    }
    return answer;
}

// The first line is the printer's first state; the last one the summary. A printer watch refuses
// to poll (a text that is no address) ends it with the error document status gives.
SurfaceAnswer WatchAnswer(const CliRun& run)
{
    SurfaceAnswer answer;
    // Several JSON lines do not parse as one document, so ordinary watch output is discarded here
    // and falls through to the first line. Only a lone error document is an object with "error".
    const auto whole = nlohmann::json::parse(run.out, nullptr, false);
    if (whole.is_object() && whole.contains("error")) {
        return StatusAnswer(run);
    }
    // With no newline, find gives npos and substr takes the whole text.
    const auto line = nlohmann::json::parse(run.out.substr(0, run.out.find('\n')), nullptr, false);
    if (!line.is_object() || !line.contains("state")) {
        answer.code = -100 - run.exitStatus;
        answer.text = run.out + run.err;
        return answer;
    }
    // The defaults cover a state line without a fault: code 0 and empty texts.
    answer.code = line.value("code", 0);
    answer.text = line.value("reason", "");
    answer.hint = line.value("try", "");
    return answer;
}

// Opens the target, reads its status once and closes it. A queue goes through the internal
// OpenQueue because that call accepts setupApi, which lets a test supply its own device tree.
SurfaceAnswer CapiAnswer(TargetKind kind, const std::string& name, quor::lcl::ISetupApi* setupApi)
{
    // Starts as null because tp7xx_close below is reached after a failed open too.
    tp7xx_printer* printer = nullptr;
    int code = TP7XX_OK;
    switch (kind) {
    case TargetKind::Host:
        code = tp7xx_open_host(name.c_str(), &printer);
        break;
    case TargetKind::Device:
        code = tp7xx_open_device(name.c_str(), &printer);
        break;
    case TargetKind::Queue:
        code = quor::capi::OpenQueue(name.c_str(), setupApi, &printer);
        break;
    }
    if (code == TP7XX_OK) {
        tp7xx_status_info status;
        code = tp7xx_read_status_info(printer, &status);
    }
    // The error text is copied into the answer before tp7xx_close, so the close cannot affect what
    // is reported.
    SurfaceAnswer answer{code, code == TP7XX_OK ? "" : tp7xx_last_error(), {}, {}};
    tp7xx_close(printer);
    return answer;
}

// What the poll callback leaves behind. The called flag separates a result with code 0 from a
// round that delivered nothing, since both would otherwise look like a default answer.
struct FleetAnswer {
    bool called = false;
    SurfaceAnswer answer;
};

// Receives the FleetAnswer through the context pointer given to tp7xx_fleet_poll. The message is
// copied into a string of its own, so it outlasts the result and the fleet.
void KeepFleetResult(void* context, const tp7xx_fleet_result* result)
{
    auto* kept = static_cast<FleetAnswer*>(context);
    kept->called = true;
    // The fleet's own verdict: a reply that cannot be a status record is its result too.
    kept->answer.code = result->result;
    kept->answer.text = result->message;
}

// Builds a fleet of one printer, polls it for one round and returns what the callback kept. A
// refused add reports its own code and skips the poll, while a failed create or a round without a
// result gives -100.
SurfaceAnswer CapiFleetAnswer(TargetKind kind, const std::string& name)
{
    tp7xx_fleet* fleet = nullptr;
    if (tp7xx_fleet_create(0, &fleet) != TP7XX_OK) {
        return {-100, tp7xx_last_error(), {}, {}};
    }
    std::uint64_t id = 0;
    int code = TP7XX_OK;
    switch (kind) {
    case TargetKind::Host:
        code = tp7xx_fleet_add_host(fleet, name.c_str(), &id);
        break;
    case TargetKind::Device:
        code = tp7xx_fleet_add_device(fleet, name.c_str(), &id);
        break;
    case TargetKind::Queue:
        code = tp7xx_fleet_add_queue(fleet, name.c_str(), &id);
        break;
    }
    FleetAnswer kept;
    if (code != TP7XX_OK) {
        kept.answer = {code, tp7xx_last_error(), {}, {}};
    } else if (tp7xx_fleet_poll(fleet, 30000, KeepFleetResult, &kept) != TP7XX_OK || !kept.called) {
        kept.answer = {-100, "the round gave no result", {}, {}};
    }
    // The last error was copied above, before this call, and the fleet is released whether or not
    // the add succeeded.
    tp7xx_fleet_destroy(fleet);
    return kept.answer;
}

const char* KindName(TargetKind kind)
{
    switch (kind) {
    case TargetKind::Host:
        return "host";
    case TargetKind::Device:
        return "device";
    case TargetKind::Queue:
    default:
        return "queue";
    }
}

SurfaceAnswer PythonAnswer(bool fleet, TargetKind kind, const std::string& name)
{
    const PythonRun run = RunPythonSurface(fleet ? "fleet" : "printer", KindName(kind), name);
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    if (run.exitStatus != 0 || !json.is_object()) {
        return {-100 - run.exitStatus, run.out, {}, {}};
    }
    return {json.value("code", -100), json.value("text", ""), {}, {}};
}

SurfaceAnswer OfExporter(TargetKind kind, const std::string& name)
{
    std::vector<std::string> target;
    switch (kind) {
    case TargetKind::Host:
        target = {"--host", name};
        break;
    case TargetKind::Device:
        target = {"--device", name};
        break;
    case TargetKind::Queue:
    default:
        // Here --network takes the queue name as its value, whereas the tool's commands take the
        // name first and --network as a bare flag.
        target = {"--network", name};
        break;
    }
    const ExporterAnswer answer = AskExporter(target);
    if (answer.ran) {
        return {answer.up ? 0 : ExporterDown, answer.reason, {}, {}};
    }
    // An exporter that refused its target has no metrics to read. Its output is wrapped as a tool
    // run so that StatusAnswer can extract the code and reason from the error document.
    CliRun refused;
    refused.exitStatus = answer.exitStatus;
    refused.out = answer.out;
    refused.err = answer.err;
    return StatusAnswer(refused);
}

} // namespace

std::string SurfaceName(Surface surface)
{
    switch (surface) {
    case Surface::ToolStatus:
        return "tp7xx status";
    case Surface::ToolWatch:
        return "tp7xx watch";
    case Surface::CapiCall:
        return "the C API's tp7xx_read_status_info";
    case Surface::CapiFleet:
        return "the C API's fleet";
    case Surface::PythonPrinter:
        return "Python's Printer";
    case Surface::PythonFleet:
        return "Python's Fleet";
    case Surface::Exporter:
    default:
        return "the exporter's metrics";
    }
}

// The setupApi reaches only the tool's two commands and the single C API call. The fleet, Python
// and exporter routes are asked without it, so a device tree that exists only in the test's memory
// is not passed to them.
SurfaceAnswer Ask(Surface surface, TargetKind kind, const std::string& name,
                  quor::lcl::ISetupApi* setupApi)
{
    switch (surface) {
    case Surface::ToolStatus:
        return StatusAnswer(RunTp7xx(Arguments("status", kind, name), {setupApi}));
    case Surface::ToolWatch:
        return WatchAnswer(RunTp7xx(Arguments("watch", kind, name), {setupApi}));
    case Surface::CapiCall:
        return CapiAnswer(kind, name, setupApi);
    case Surface::CapiFleet:
        return CapiFleetAnswer(kind, name);
    case Surface::PythonPrinter:
        return PythonAnswer(false, kind, name);
    case Surface::PythonFleet:
        return PythonAnswer(true, kind, name);
    case Surface::Exporter:
    default:
        return OfExporter(kind, name);
    }
}

std::vector<Surface> EverySurface()
{
    std::vector<Surface> surfaces = {Surface::ToolStatus, Surface::ToolWatch, Surface::CapiCall,
                                     Surface::CapiFleet};
    // ExpectOneVerdict walks this list, so a surface left out here is not asked at all rather than
    // counted as a failure.
    if (PythonSurfaceRuns()) {
        surfaces.push_back(Surface::PythonPrinter);
        surfaces.push_back(Surface::PythonFleet);
    }
    if (ExporterSurfaceRuns()) {
        surfaces.push_back(Surface::Exporter);
    }
    return surfaces;
}

void ExpectOneVerdict(TargetKind kind, const std::string& target, int code,
                      const std::string& reason, const std::string& exporterReason,
                      const std::function<void()>& beforeEach)
{
    for (const Surface surface : EverySurface()) {
        beforeEach();
        const SurfaceAnswer answer = Ask(surface, kind, target);
        // Checked first because the exporter's marker is no library code and would fail the
        // comparison below. Being down agrees only with an expected failure, and its label must
        // match exactly, while other surfaces need only contain the reason. An exporter that is up
        // has code 0 and takes the ordinary path.
        if (answer.code == ExporterDown) {
            EXPECT_NE(code, 0) << SurfaceName(surface) << " says the printer is down";
            EXPECT_EQ(answer.text, exporterReason) << SurfaceName(surface);
            continue;
        }
        EXPECT_EQ(answer.code, code) << SurfaceName(surface) << ": " << answer.text;
        // An empty reason is found in any text, so for an expected record this line demands
        // nothing.
        EXPECT_NE(answer.text.find(reason), std::string::npos)
            << SurfaceName(surface) << ": " << answer.text;
    }
}

Surfaces AskEverySurface(TargetKind kind, const std::string& name,
                         const std::function<void()>& beforeEach, quor::lcl::ISetupApi* setupApi)
{
    Surfaces surfaces;
    beforeEach();
    surfaces.status = StatusAnswer(RunTp7xx(Arguments("status", kind, name), {setupApi}));
    beforeEach();
    surfaces.doctor = DoctorAnswer(RunTp7xx(Arguments("doctor", kind, name), {setupApi}));
    beforeEach();
    surfaces.watch = WatchAnswer(RunTp7xx(Arguments("watch", kind, name), {setupApi}));
    beforeEach();
    surfaces.capi = CapiAnswer(kind, name, setupApi);
    return surfaces;
}

void ExpectSameReason(const Surfaces& surfaces, int code, const std::string& doctorStep,
                      const std::string& reason)
{
    for (const SurfaceAnswer* answer :
         {&surfaces.status, &surfaces.doctor, &surfaces.watch, &surfaces.capi}) {
        EXPECT_EQ(answer->code, code) << answer->text;
        EXPECT_NE(answer->text.find(reason), std::string::npos) << answer->text;
    }
    EXPECT_EQ(surfaces.doctor.step, doctorStep) << surfaces.doctor.text;
    EXPECT_EQ(surfaces.watch.text, surfaces.doctor.text);
    // Together with the two equalities below, this makes the advice of status, doctor and watch
    // non-empty and identical. The C API's hint is left out because CapiAnswer does not fill it.
    EXPECT_FALSE(surfaces.status.hint.empty());
    EXPECT_EQ(surfaces.status.hint, surfaces.doctor.hint);
    EXPECT_EQ(surfaces.watch.hint, surfaces.status.hint);
}

} // namespace tp7xx::test
