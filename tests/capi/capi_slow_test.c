/* The C API's results that only come after a fixed pause of the protocol: a printer held by
   someone else for the lock's 5000 ms, a PBB firmware block's 1000 ms, the 2000 ms before a
   written network configuration is read back, and a printer that never answers for the
   transport's 10000 ms. The first argument names the group to run. */
#include "native/export/tp7xx.h"
#include "tests/capi/capi_check.h"
#include "tests/capi/sim_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The groups run side by side, each a process with addresses of its own (capi_test_address). */
static capi_sim* sim;
static char simAddress[32];

static tp7xx_printer* OpenDevice(void)
{
    tp7xx_printer* printer = NULL;
    CHECK_RESULT(TP7XX_OK, tp7xx_open_device(capi_sim_device_path(sim), &printer));
    return printer;
}

static tp7xx_printer* OpenHost(void)
{
    tp7xx_printer* printer = NULL;
    CHECK_RESULT(TP7XX_OK, tp7xx_open_host(simAddress, &printer));
    return printer;
}

typedef struct read_backs {
    int calls;
    int lastAttempt;
    int lastAgrees;
    size_t lastLength;
} read_backs;

static void KeepReadBack(void* context, int attempt, const uint8_t* record, size_t recordLength,
                         int agrees)
{
    read_backs* seen = (read_backs*)context;
    ++seen->calls;
    seen->lastAttempt = attempt;
    seen->lastAgrees = agrees;
    seen->lastLength = record != NULL ? recordLength : 0;
}

static void BusyAndConfirm(void)
{
    tp7xx_printer* network = OpenHost();
    tp7xx_printer* usb = OpenDevice();
    uint8_t status[TP7XX_STATUS_LENGTH];
    uint8_t record[TP7XX_NETWORK_CONFIGURATION_LENGTH];
    uint8_t block[300];
    read_backs seen;
    int32_t result = 7;

    /* Someone else holds the printer (the lock is named after the address); the printer behind
       another port of that address is another printer, and does not wait. */
    capi_lock* lock = capi_lock_hold(simAddress);
    const size_t wireBefore = capi_sim_wire_size(sim);
    char otherAddress[48];
    capi_sim* other;
    tp7xx_printer* otherPort = NULL;
    sprintf(otherAddress, "%s:9101", simAddress);
    other = capi_sim_start(simAddress, 9101, "tp7xx-capi-c99-slow-9101");
    CHECK_RESULT(TP7XX_OK, tp7xx_open_host(otherAddress, &otherPort));
    CHECK_RESULT(TP7XX_OK, tp7xx_read_status(otherPort, status, sizeof status));
    tp7xx_close(otherPort);
    capi_sim_stop(other);
    CHECK_RESULT(TP7XX_ERROR_BUSY, tp7xx_read_status(network, status, sizeof status));
    CHECK_ERROR_MENTIONS("PrinterBuzyException");
    CHECK(capi_sim_wire_size(sim) == wireBefore);
    capi_lock_release(lock);
    CHECK_RESULT(TP7XX_OK, tp7xx_read_status(network, status, sizeof status));

    memset(block, 0x5A, sizeof block);
    CHECK_RESULT(TP7XX_OK, tp7xx_send_pbb_firmware(usb, block, sizeof block, 9, NULL, NULL));
    CHECK(capi_sim_received_firmware_block(sim, 9, block, sizeof block));

    /* The simulator takes a record at once: the first read-back agrees. */
    capi_sim_network_configuration(sim, record);
    record[0] ^= 0x01;
    memset(&seen, 0, sizeof seen);
    CHECK_RESULT(TP7XX_OK, tp7xx_write_network_configuration(usb, record, sizeof record, &result,
                                                             KeepReadBack, &seen));
    CHECK(result == 0);
    CHECK(seen.calls == 1 && seen.lastAttempt == 1 && seen.lastAgrees == 1);
    CHECK(seen.lastLength == TP7XX_NETWORK_CONFIGURATION_LENGTH);

    tp7xx_close(network);
    tp7xx_close(usb);
}

static void TimeOut(tp7xx_printer* printer)
{
    uint8_t status[TP7XX_STATUS_LENGTH];
    capi_sim_set_faults(sim, 1, -1);
    CHECK_RESULT(TP7XX_ERROR_TIMEOUT, tp7xx_read_status(printer, status, sizeof status));
    CHECK_ERROR_MENTIONS("PrintDeviceReadException");
    tp7xx_close(printer);
}

static void TcpTimeOut(void) { TimeOut(OpenHost()); }
static void UsbTimeOut(void) { TimeOut(OpenDevice()); }

int main(int argc, char** argv)
{
    static const struct {
        const char* name;
        void (*run)(void);
    } groups[] = {
        {"busy-and-confirm", BusyAndConfirm},
        {"tcp-timeout", TcpTimeOut},
        {"usb-timeout", UsbTimeOut},
    };
    const char* group = argc > 1 ? argv[1] : "";
    size_t i;
    for (i = 0; i < sizeof groups / sizeof groups[0]; ++i) {
        if (strcmp(group, groups[i].name) == 0) {
            char pipeName[64];
            strcpy(simAddress, capi_test_address(160));
            sprintf(pipeName, "tp7xx-capi-c99-slow-%u", (unsigned)i);
            sim = capi_sim_start(simAddress, 9100, pipeName);
            groups[i].run();
            capi_sim_stop(sim);
            return capi_report(group);
        }
    }
    fprintf(stderr, "usage: %s busy-and-confirm|tcp-timeout|usb-timeout\n", argv[0]);
    return 2;
}
