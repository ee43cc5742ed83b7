#include "fakes/tools/surfaces.h"

#include "native/capi/printer_handle.h"
#include "native/export/tp7xx.h"
#include "fakes/tools/run_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
        arguments = {command, name, "--json"};
        if (command != "doctor") {
            arguments.emplace_back("--network");
        }
        break;
    }
    if (command == "watch") {
        arguments.insert(arguments.end(), {"--count", "1"});
    }
    return arguments;
}

SurfaceAnswer StatusAnswer(const CliRun& run)
{
    SurfaceAnswer answer;
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    if (json.is_object() && json.contains("error")) {
        const auto& error = json.at("error");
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
    if (!json.is_object() || !json.contains("steps") || json.at("steps").empty()) {
        answer.code = -100 - run.exitStatus;
        answer.text = run.out + run.err;
        return answer;
    }
    const auto& last = json.at("steps").back();
    if (!last.at("ok").get<bool>()) {
        answer.code = last.value("code", 0);
        answer.text = last.value("why", "");
        answer.hint = last.value("try", "");
        answer.step = last.value("step", "");
    }
    return answer;
}

// The first line is the printer's first state; the last one the summary.
SurfaceAnswer WatchAnswer(const CliRun& run)
{
    SurfaceAnswer answer;
    const auto line = nlohmann::json::parse(run.out.substr(0, run.out.find('\n')), nullptr, false);
    if (!line.is_object() || !line.contains("state")) {
        answer.code = -100 - run.exitStatus;
        answer.text = run.out + run.err;
        return answer;
    }
    answer.code = line.value("code", 0);
    answer.text = line.value("reason", "");
    answer.hint = line.value("try", "");
    return answer;
}

SurfaceAnswer CapiAnswer(TargetKind kind, const std::string& name, quor::lcl::ISetupApi* setupApi)
{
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
    SurfaceAnswer answer{code, code == TP7XX_OK ? "" : tp7xx_last_error(), {}, {}};
    tp7xx_close(printer);
    return answer;
}

} // namespace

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
    EXPECT_FALSE(surfaces.status.hint.empty());
    EXPECT_EQ(surfaces.status.hint, surfaces.doctor.hint);
    EXPECT_EQ(surfaces.watch.hint, surfaces.status.hint);
}

} // namespace tp7xx::test
