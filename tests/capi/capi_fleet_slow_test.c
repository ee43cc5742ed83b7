/* The fleet's two long waits from C: a printer whose lock another program keeps is tried again
   for 5000 ms and then reported busy, and a printer that never answers is given up 10000 ms
   after its request; a live printer in the same round answers at once either way. */
#include "native/export/tp7xx.h"
#include "tests/capi/capi_check.h"
#include "tests/capi/sim_fixture.h"

#include <string.h>

/* Each group runs beside the other, a process with addresses of its own (capi_test_address). */

struct seen {
    int count;
    int result[4];
    uint64_t printer[4];
    uint32_t elapsedMs[4];
    char message[4][256];
};

static void Collect(void* context, const tp7xx_fleet_result* result)
{
    struct seen* seen = (struct seen*)context;
    if (seen->count < 4) {
        seen->result[seen->count] = result->result;
        seen->printer[seen->count] = result->printer;
        seen->elapsedMs[seen->count] = result->elapsedMs;
        strncpy(seen->message[seen->count], result->message, 255);
    }
    ++seen->count;
}

static void TestWait(int silent)
{
    const char* const live_address = capi_test_address(210);
    const char* const held_address = capi_test_address(211);
    capi_sim* live = capi_sim_start(
        live_address, 9100, silent ? "tp7xx-capi-fleet-silent-live" : "tp7xx-capi-fleet-busy-live");
    capi_sim* held = capi_sim_start(held_address, 9100,
                                    silent ? "tp7xx-capi-fleet-silent" : "tp7xx-capi-fleet-busy");
    capi_lock* lock = NULL;
    tp7xx_fleet* fleet = NULL;
    uint64_t liveId = 0, heldId = 0;
    struct seen seen;
    memset(&seen, 0, sizeof seen);
    if (silent) {
        capi_sim_set_faults(held, 1, -1);
    } else {
        lock = capi_lock_hold(held_address);
    }
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_create(0, &fleet));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_add_host(fleet, live_address, &liveId));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_add_host(fleet, held_address, &heldId));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_poll(fleet, 20000, Collect, &seen));
    CHECK(seen.count == 2);
    /* The live printer comes first, at once. */
    CHECK(seen.printer[0] == liveId && seen.result[0] == TP7XX_OK && seen.elapsedMs[0] < 2000);
    CHECK(seen.printer[1] == heldId);
    if (silent) {
        CHECK_RESULT(TP7XX_ERROR_TIMEOUT, seen.result[1]);
        /* In the words a single status call gives the same silence. */
        CHECK(strstr(seen.message[1], "the printer did not answer: ") != NULL);
        CHECK(seen.elapsedMs[1] >= 9900);
    } else {
        CHECK_RESULT(TP7XX_ERROR_BUSY, seen.result[1]);
        CHECK(strstr(seen.message[1], "the printer is busy") != NULL);
        CHECK(seen.elapsedMs[1] >= 4900 && seen.elapsedMs[1] < 9000);
        capi_lock_release(lock);
    }
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_destroy(fleet));
    capi_sim_stop(held);
    capi_sim_stop(live);
}

int main(int argc, char** argv)
{
    const int silent = argc > 1 && strcmp(argv[1], "silent") == 0;
    TestWait(silent);
    return capi_report(silent ? "capi_fleet_slow_test silent" : "capi_fleet_slow_test busy");
}
