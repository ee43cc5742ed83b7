/* The C API's fleet as a C99 program sees it: one round over simulated printers (over TCP and the
   USB stand-in) beside printers that refuse, stay silent or are not known, each with its own
   result; the arguments' checks. The pauses of a busy lock and the reply bound wait in
   capi_fleet_slow_test.c. */
#define _POSIX_C_SOURCE 200112L /* setenv */
#include "native/export/tp7xx.h"
#include "tests/capi/capi_check.h"
#include "tests/capi/sim_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Addresses of this process's own (capi_test_address). */
#define LIVE_ADDRESS capi_test_address(200)
#define SILENT_ADDRESS capi_test_address(201)
#define REFUSING_ADDRESS capi_test_address(202)

/* Room for more than one round delivers: five printers, or six on Windows with the queue. It also
   serves as the "no result" index of ResultOf. */
#define MAX_PRINTERS 8

#ifdef _WIN32
#define UNKNOWN_QUEUE_RESULT TP7XX_ERROR_NOT_FOUND
#define UNKNOWN_QUEUE_SAYS "knows no print queue 'TP7xx capi fleet no such queue'"
#else
/* No CUPS scheduler to ask (CUPS_SERVER names a socket that is not there, set before the first
   call): whether the queue exists is not known, and the engine says so as tp7xx_open_queue does,
   never "not found". */
#define NO_SCHEDULER "/nonexistent/tp7xx-capi-fleet/cups.sock"
#define UNKNOWN_QUEUE_RESULT TP7XX_ERROR_SPOOLER_UNAVAILABLE
#define UNKNOWN_QUEUE_SAYS "the CUPS scheduler at " NO_SCHEDULER " cannot be reached"
#endif

/* What Collect gathers in one round. count goes on past MAX_PRINTERS while the arrays stop there,
   so a surplus result still shows in the check of the count. */
struct round_results {
    size_t count;
    uint64_t printer[MAX_PRINTERS];
    int result[MAX_PRINTERS];
    char message[MAX_PRINTERS][256];
    uint8_t record[MAX_PRINTERS][TP7XX_STATUS_LENGTH];
};

/* Called by tp7xx_fleet_poll once per result. Results are stored in order of arrival, not in the
   order the printers were added, so the tests look them up by id through ResultOf. */
static void Collect(void* context, const tp7xx_fleet_result* result)
{
    struct round_results* results = (struct round_results*)context;
    size_t at = results->count++;
    if (at >= MAX_PRINTERS) {
        return;
    }
    results->printer[at] = result->printer;
    results->result[at] = result->result;
    /* Copies at most 255 characters and writes no terminator for a longer message; the last byte
       is zero because TestRound clears the struct before each round. */
    strncpy(results->message[at], result->message, sizeof results->message[at] - 1);
    memcpy(results->record[at], result->record, TP7XX_STATUS_LENGTH);
}

/* The index of a printer's result; MAX_PRINTERS when it has none. */
static size_t ResultOf(const struct round_results* results, uint64_t printer)
{
    size_t i;
    for (i = 0; i < results->count && i < MAX_PRINTERS; ++i) {
        if (results->printer[i] == printer) {
            return i;
        }
    }
    return MAX_PRINTERS;
}

/* Checks that a printer has a result, that its code is the expected one and that its message
   contains mention. */
static void CheckResult(const struct round_results* results, uint64_t printer, int expected,
                        const char* mention)
{
    size_t at = ResultOf(results, printer);
    CHECK(at < MAX_PRINTERS);
    /* The missing result has been counted as a failure by now; going on would index one past the
       arrays. */
    if (at == MAX_PRINTERS) {
        return;
    }
    CHECK_RESULT(expected, results->result[at]);
    CHECK(strstr(results->message[at], mention) != NULL);
    /* CHECK prints only the source text of its condition, so the message itself is printed here. */
    if (strstr(results->message[at], mention) == NULL) {
        fprintf(stderr, "  message: \"%s\", expected to mention \"%s\"\n", results->message[at],
                mention);
    }
}

static void TestArguments(void)
{
    tp7xx_fleet* fleet = NULL;
    uint64_t printer = 0;
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_create(0, NULL));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_create(0, &fleet));
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_add_host(NULL, LIVE_ADDRESS, &printer));
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_add_host(fleet, NULL, &printer));
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_add_host(fleet, LIVE_ADDRESS, NULL));
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_add_host(fleet, "", &printer));
    char outOfRange[48];
    sprintf(outOfRange, "%s:99999", LIVE_ADDRESS);
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_add_host(fleet, outOfRange, &printer));
    CHECK_ERROR_OF("tp7xx_fleet_add_host");
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_add_queue(fleet, "\xff\xfe", &printer));
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_poll(fleet, 1000, NULL, NULL));
    CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_poll(NULL, 1000, Collect, NULL));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_destroy(fleet));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_destroy(NULL));
}

static void TestRound(void)
{
    capi_sim* live = capi_sim_start(LIVE_ADDRESS, 9100, "tp7xx-capi-fleet-live");
    capi_sim* silent = capi_sim_start(SILENT_ADDRESS, 9100, "tp7xx-capi-fleet-silent");
    tp7xx_fleet* fleet = NULL;
    uint64_t host = 0, device = 0, refused = 0, unknown = 0, quiet = 0;
    uint8_t expected[TP7XX_STATUS_LENGTH];
    struct round_results results;
    int round;
#ifdef _WIN32
    capi_queue* queue = capi_queue_add_network(LIVE_ADDRESS);
    uint64_t queued = 0;
#endif
    /* The 1 makes this simulator take requests without answering; the -1 sets no point at which a
       reply is cut. */
    capi_sim_set_faults(silent, 1, -1);
    /* The record to compare with comes from the simulator itself, so this test holds no copy of
       its bytes. */
    capi_sim_status_record(live, expected);

    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_create(0, &fleet));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_add_host(fleet, LIVE_ADDRESS, &host));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_add_device(fleet, capi_sim_device_path(live), &device));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_add_host(fleet, REFUSING_ADDRESS, &refused));
    CHECK_RESULT(TP7XX_OK,
                 tp7xx_fleet_add_queue(fleet, "TP7xx capi fleet no such queue", &unknown));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_add_host(fleet, SILENT_ADDRESS, &quiet));
#ifdef _WIN32
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_add_queue(fleet, capi_queue_name(queue), &queued));
#endif
    /* Ids start at 1 and follow the order of the add calls. Adding the refusing host and the
       unknown queue succeeds too: their errors appear only in the round. */
    CHECK(host == 1 && device == 2 && refused == 3 && unknown == 4 && quiet == 5);

    /* Twice: the second round opens every connection anew and looks the queue up again. */
    for (round = 0; round < 2; ++round) {
        size_t at;
        /* Needed in each round: it sets count back to 0 and supplies the terminators Collect
           relies on. */
        memset(&results, 0, sizeof results);
        /* 1500 ms is far below the 10000 ms a silent printer is otherwise given, so the quiet
           printer ends by the round's limit, and its message names that limit. */
        CHECK_RESULT(TP7XX_OK, tp7xx_fleet_poll(fleet, 1500, Collect, &results));
        /* Failures of single printers are reported in their results; the poll itself succeeds and
           leaves no error text. */
        CHECK_TEXT("", tp7xx_last_error());
#ifdef _WIN32
        CHECK(results.count == 6);
        CheckResult(&results, queued, TP7XX_OK, "");
#else
        CHECK(results.count == 5);
#endif
        CheckResult(&results, host, TP7XX_OK, "");
        at = ResultOf(&results, host);
        CHECK(at < MAX_PRINTERS && memcmp(results.record[at], expected, sizeof expected) == 0);
        CheckResult(&results, device, TP7XX_OK, "");
        CheckResult(&results, refused, TP7XX_ERROR_CONNECTION, "cannot connect: ");
        CheckResult(&results, unknown, UNKNOWN_QUEUE_RESULT, UNKNOWN_QUEUE_SAYS);
        CheckResult(&results, quiet, TP7XX_ERROR_TIMEOUT, "the round's time limit of 1500 ms");
    }
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_destroy(fleet));
#ifdef _WIN32
    capi_queue_remove(queue);
#endif
    capi_sim_stop(silent);
    capi_sim_stop(live);
}

int main(void)
{
#ifndef _WIN32
    setenv("CUPS_SERVER", NO_SCHEDULER, 1);
#endif
    TestArguments();
    TestRound();
    return capi_report("capi_fleet_test");
}
