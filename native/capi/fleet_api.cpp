// The fleet functions of tp7xx.h over the engine of fleet/: a round of quor::fleet::Fleet, its
// results handed to the C callback as they come.
#include "fleet/fleet.h"
#include "native/capi/api_arguments.h"
#include "native/c_result.h"
#include "native/capi/api_error.h"
#include "native/export/tp7xx.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// The object behind the C handle: the engine together with the lock that keeps its rounds apart.
struct tp7xx_fleet {
    explicit tp7xx_fleet(std::size_t maxInFlight) : fleet(Options(maxInFlight)) {}

    // Static, because the engine is built from finished options in the initializer list, before
    // the object exists; options not set here keep their defaults.
    static quor::fleet::FleetOptions Options(std::size_t maxInFlight)
    {
        quor::fleet::FleetOptions options;
        options.maxInFlight = maxInFlight;
        return options;
    }

    quor::fleet::Fleet fleet;
    // One round at a time; a second caller is told so instead of waiting for the first.
    std::mutex polling;
};

namespace quor::capi {
namespace {

tp7xx_fleet& FleetOf(tp7xx_fleet* fleet)
{
    Require(fleet, "fleet");
    return *fleet;
}

// Shared body of the three add functions, which differ in the target kind and in the argument name
// an error gives. *printer is written only once the engine has accepted the target, so a failure
// leaves it as it was.
int Add(const char* function, tp7xx_fleet* fleet, const char* text, const char* name,
        fleet::TargetKind kind, uint64_t* printer)
{
    return RunCall(function, [&] {
        tp7xx_fleet& owner = FleetOf(fleet);
        Require(printer, "printer");
        fleet::Target target;
        target.kind = kind;
        target.name = TextArgument(text, name);
        try {
            *printer = owner.fleet.Add(target);
        } catch (const fleet::InvalidTarget& error) {
            // RunCall has no handler for InvalidTarget, so the code is settled here, whatever the
            // base class.
            throw ApiError(TP7XX_ERROR_INVALID_ARGUMENT, error.what());
        }
    });
}

// The bytes that came, for a record and for one that cannot be the printer's.
bool HasRecord(const fleet::PollResult& result)
{
    return result.Ok() || result.failure.code == fleet::ResultCode::NotAStatusRecord;
}

// The cast drops fractions, so 1.9 ms counts as 1; a negative difference becomes 0 instead of
// wrapping to a huge unsigned number.
std::uint32_t ElapsedMs(fleet::Clock::time_point start, fleet::Clock::time_point end)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
    return static_cast<std::uint32_t>(std::max<std::int64_t>(elapsed.count(), 0));
}

} // namespace
} // namespace quor::capi

using namespace quor::capi;

extern "C" {

// The output is nulled before construction, so a caller whose create fails there holds null and no
// stale pointer.
TP7XX_API int tp7xx_fleet_create(size_t maxInFlight, tp7xx_fleet** fleet)
{
    return RunCall("tp7xx_fleet_create", [&] {
        Require(fleet, "fleet");
        *fleet = nullptr;
        try {
            *fleet = new tp7xx_fleet(maxInFlight);
        } catch (const std::runtime_error& error) {
            // A plain std::runtime_error would leave RunCall as INTERNAL; std::bad_alloc is not
            // caught here and still becomes OUT_OF_MEMORY.
            throw ApiError(TP7XX_ERROR_SYSTEM, error.what());
        }
    });
}

TP7XX_API int tp7xx_fleet_add_queue(tp7xx_fleet* fleet, const char* queueName, uint64_t* printer)
{
    return Add("tp7xx_fleet_add_queue", fleet, queueName, "queueName",
               quor::fleet::TargetKind::Queue, printer);
}

TP7XX_API int tp7xx_fleet_add_host(tp7xx_fleet* fleet, const char* address, uint64_t* printer)
{
    return Add("tp7xx_fleet_add_host", fleet, address, "address", quor::fleet::TargetKind::Host,
               printer);
}

TP7XX_API int tp7xx_fleet_add_device(tp7xx_fleet* fleet, const char* devicePath, uint64_t* printer)
{
    return Add("tp7xx_fleet_add_device", fleet, devicePath, "devicePath",
               quor::fleet::TargetKind::Device, printer);
}

TP7XX_API int tp7xx_fleet_poll(tp7xx_fleet* fleet, uint32_t timeLimitMs,
                               tp7xx_fleet_callback callback, void* context)
{
    return RunCall("tp7xx_fleet_poll", [&] {
        tp7xx_fleet& owner = FleetOf(fleet);
        Require(reinterpret_cast<const void*>(callback), "callback");
        // Held until the lambda ends, through the callbacks of the round, and released also when
        // PollRound throws.
        std::unique_lock<std::mutex> round(owner.polling, std::try_to_lock);
        if (!round.owns_lock()) {
            throw ApiError(TP7XX_ERROR_BUSY, "another thread polls this fleet now");
        }
        // Taken once for the round, so elapsedMs counts from the start of the round and not from
        // the moment a single printer was asked.
        const auto start = quor::fleet::Clock::now();
        owner.fleet.PollRound(std::chrono::milliseconds(timeLimitMs),
                              [&](const quor::fleet::PollResult& result) {
                                  // Zeroed for each result, so record is all zeros when no bytes
                                  // came.
                                  tp7xx_fleet_result c{};
                                  c.printer = result.target;
                                  c.result = quor::native::CResult(result.failure.code);
                                  // Borrowed from result, and c itself is a local: the callback
                                  // must copy what it wants to keep after it returns.
                                  c.message = result.failure.message.c_str();
                                  if (HasRecord(result)) {
                                      std::memcpy(c.record, result.record.data(), sizeof c.record);
                                  }
                                  c.elapsedMs = ElapsedMs(start, result.finished);
                                  callback(context, &c);
                              });
    });
}

TP7XX_API int tp7xx_fleet_destroy(tp7xx_fleet* fleet)
{
    // Deleting null does nothing, so a null handle gives TP7XX_OK too. No round may still be
    // running, as its engine and lock go with the object.
    delete fleet;
    return TP7XX_OK;
}

} // extern "C"
