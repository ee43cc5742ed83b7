/* The C API as a C99 program sees it: every function through the built native module, against
   a simulated printer over TCP and over the stand-in for a USB print interface, with its error
   paths. Nothing here waits for a fixed pause of the protocol; capi_slow_test.c does. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200112L /* setenv */
#endif
#include "native/export/tp7xx.h"
#include "tests/capi/capi_check.h"
#include "tests/capi/sim_fixture.h"
#include "tp7xx_version.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
/* Opening a handle on this path succeeds all the same; TestFailures gets the connection error from
   the first status read. */
#define MISSING_DEVICE "\\\\.\\pipe\\tp7xx-capi-no-such-pipe"
#else
#define MISSING_DEVICE "/dev/tp7xx-capi-no-such-device"
#endif

/* The simulator's address, and one where nobody listens (capi_test_address). */
static const char* simAddress;
static const char* refusingAddress;

/* main starts this one simulator and the tests share it, so a test that sets a fault or a print
   state has to put it back before it returns. */
static capi_sim* sim;
static tp7xx_printer* usb;     /* the simulator's USB stand-in */
static tp7xx_printer* network; /* the simulator over TCP */

/* The record the simulator answers with in its healthy state. TestDecodeStatus changes a copy of
   it, never the table itself. */
static const uint8_t expectedStatus[TP7XX_STATUS_LENGTH] = {
    0x00, 0x32, 0x07, 0x00, 0x00, 0x2C, 0x01, 0x01, 0x00, 0x57, 0x08, 0x54, 0x50, 0x37, 0x32, 0x30,
    0x2D, 0x30, 0x34, 0x32, 0x31, 0x00, 0x00, 0x38, 0xDB, 0x00, 0x00, 0x64, 0x00, 0x01, 0x11, 0x2A};

/* Checks the decoded form of expectedStatus. It serves each way of getting there: a read from a
   printer, a decode of raw bytes and, on Windows, a printer opened through its queue. */
static void CheckHealthyStatus(const tp7xx_status_info* status)
{
    CHECK(status->printState == TP7XX_PRINT_STATE_IDLE);
    CHECK_TEXT("idle", status->printStateText);
    CHECK(status->value1to4 == 1842);
    /* Values wider than a byte are stored low byte first: 0x2C 0x01 in bytes 5 and 6 reads as
       0x012C, which is 300. */
    CHECK(status->value5to6 == 300);
    CHECK_TEXT("idle", status->cutterStatusText);
    CHECK_TEXT("no error", status->errorStatusText);
    CHECK(status->value9 == 87);
    CHECK_TEXT("media presence - ok", status->mediaStatusText);
    CHECK_TEXT("TP720-0421", status->text11to21);
    CHECK(status->value23to26 == 56120);
    CHECK(status->value27to28 == 100);
    CHECK_TEXT("charging adapter present", status->chargingAdapterText);
    CHECK_TEXT("not charging", status->chargingStatusText);
    CHECK_TEXT("no error", status->batteryStatusText);
    CHECK_TEXT("Good", status->batteryHealthText);
    CHECK(status->value31 == 42);
}

static void TestVersion(void)
{
    /* The header's constant and the built module must agree, so a module left over from another
       build fails here. */
    CHECK_TEXT(TP7XX_VERSION, tp7xx_version());
    CHECK_TEXT("printer busy", tp7xx_result_text(TP7XX_ERROR_BUSY));
    /* A code that is not in the table still gets a text, so a caller can print the result without
       checking for null. */
    CHECK_TEXT("unknown result", tp7xx_result_text(-1000));
}

/* Runs the same checks over USB and over TCP, since both transports must return the same record. */
static void TestStatus(void)
{
    tp7xx_printer* printers[2];
    size_t i;
    printers[0] = usb;
    printers[1] = network;
    for (i = 0; i < 2; ++i) {
        /* One byte longer than a status record. The library is told the full size, so room to
           spare must be accepted, and the marker in the last byte shows whether it wrote too far. */
        uint8_t record[TP7XX_STATUS_LENGTH + 1];
        tp7xx_status_info status;
        memset(record, 0xEE, sizeof record);
        CHECK_RESULT(TP7XX_OK, tp7xx_read_status(printers[i], record, sizeof record));
        CHECK(memcmp(record, expectedStatus, TP7XX_STATUS_LENGTH) == 0);
        CHECK(record[TP7XX_STATUS_LENGTH] == 0xEE); /* nothing beyond the record is written */
        CHECK_TEXT("", tp7xx_last_error());
        CHECK_RESULT(TP7XX_OK, tp7xx_read_status_info(printers[i], &status));
        CheckHealthyStatus(&status);
    }
}

static void TestDecodeStatus(void)
{
    /* A changed copy is carried from step to step below: byte 0 keeps its stray bit and the eleven
       letters stay in place. */
    uint8_t record[TP7XX_STATUS_LENGTH];
    tp7xx_status_info status;
    memcpy(record, expectedStatus, sizeof record);
    CHECK_RESULT(TP7XX_OK, tp7xx_decode_status(record, sizeof record, &status));
    CheckHealthyStatus(&status);

    /* A text that fills its field; bits that no field holds (byte 0 bit 3) are not examined. */
    record[0] = 0x08;
    /* Eleven letters take up bytes 11 to 21 completely and leave no zero byte at the end. The
       decoded field must still be terminated, because CHECK_TEXT compares with strcmp. */
    memcpy(record + 11, "ABCDEFGHIJK", 11);
    CHECK_RESULT(TP7XX_OK, tp7xx_decode_status(record, sizeof record, &status));
    CHECK(status.printState == TP7XX_PRINT_STATE_IDLE);
    CHECK_TEXT("ABCDEFGHIJK", status.text11to21);

    /* A value no table lists, or a text that is not UTF-8: no printer sent that record, and it
       is not decoded as if it meant something. */
    record[30] = 0x4F;
    CHECK_RESULT(TP7XX_ERROR_NOT_A_STATUS_RECORD,
                 tp7xx_decode_status(record, sizeof record, &status));
    CHECK(strstr(tp7xx_last_error(), "not a status record: the battery state") != NULL);
    /* The valid battery byte goes back first, so that the next refusal can come from the text
       alone. */
    record[30] = 0x11;
    /* 0xC3 opens a two-byte UTF-8 sequence, but the byte after it is the letter C, which cannot
       continue one. */
    record[12] = 0xC3;
    CHECK_RESULT(TP7XX_ERROR_NOT_A_STATUS_RECORD,
                 tp7xx_decode_status(record, sizeof record, &status));
    CHECK(strstr(tp7xx_last_error(), "the text (bytes 11-21) is not UTF-8") != NULL);
}

/* Reads each record that only the USB printer offers and compares it with the simulator's fixed
   contents. TestNetworkPrinter shows some of these same calls being refused over TCP. */
static void TestUsbQueries(void)
{
    tp7xx_firmware_version version;
    tp7xx_pbb_configuration pbb;
    tp7xx_nfc_tag_data tag;
    uint8_t configuration[TP7XX_NETWORK_CONFIGURATION_LENGTH];
    uint8_t expected[TP7XX_NETWORK_CONFIGURATION_LENGTH];
    static const uint8_t mac[TP7XX_MAC_ADDRESS_LENGTH] = {0x00, 0x1B, 0x7A, 0x0C, 0x3D, 0x4E};

    CHECK_RESULT(TP7XX_OK, tp7xx_read_firmware_version(usb, &version));
    CHECK_TEXT("TP7xx-FW 1.04.2", version.text1);
    CHECK_TEXT("2024-03-18", version.text2);
    CHECK_TEXT("A3", version.text3);
    CHECK_TEXT("BOOT 0.9.1", version.text4);

    CHECK_RESULT(TP7XX_OK, tp7xx_read_pbb_configuration(usb, &pbb));
    CHECK_TEXT("PBB-720", pbb.text1);
    CHECK_TEXT("PBB-FW 2.1.0", pbb.text2);
    CHECK_TEXT("00:1B:7A:0C:3D:4E", pbb.macAddressText);
    /* The address is delivered twice, as text and as six raw bytes, and the two must match. */
    CHECK(memcmp(pbb.macAddress, mac, sizeof mac) == 0);

    CHECK_RESULT(TP7XX_OK, tp7xx_read_nfc_tag_data(usb, &tag));
    CHECK_TEXT("QUOR 62x29", tag.tagText);
    CHECK_TEXT("QUOR", tag.brand);
    CHECK_TEXT("Paper", tag.mediaType);
    CHECK_TEXT("Die Cut", tag.mediaForm);
    CHECK_TEXT("White", tag.labelColor);
    CHECK_TEXT("Black", tag.printColor);
    CHECK_TEXT("Counting up from 0x0000", tag.counterMode);
    CHECK(tag.counter == 500);

    /* The expected record is fetched from the simulator, so this check holds whatever
       configuration it currently has. */
    capi_sim_network_configuration(sim, expected);
    CHECK_RESULT(TP7XX_OK,
                 tp7xx_read_network_configuration(usb, configuration, sizeof configuration));
    CHECK(memcmp(configuration, expected, sizeof expected) == 0);
}

/* What a progress callback saw. */
typedef struct progress_log {
    int calls;
    /* Stays 1 if the callback never ran, so it proves something only together with calls. */
    int ordered; /* every call had more bytes than the one before, never more than the total */
    uint64_t lastWritten;
    uint64_t total;
} progress_log;

static void LogProgress(void* context, uint64_t bytesWritten, uint64_t bytesTotal)
{
    progress_log* log = (progress_log*)context;
    /* The count must grow strictly. As lastWritten starts at 0, a first call that reports 0 bytes
       counts as out of order too, and so does a repeated total. */
    if (bytesWritten <= log->lastWritten || bytesWritten > bytesTotal) {
        log->ordered = 0;
    }
    ++log->calls;
    log->lastWritten = bytesWritten;
    log->total = bytesTotal;
}

/* ordered starts at 1 because LogProgress can only clear it. Each transfer needs a fresh log: the
   count restarts with each block, and an old lastWritten would make it look out of order. */
static progress_log NewProgressLog(void)
{
    progress_log log;
    log.calls = 0;
    log.ordered = 1;
    log.lastWritten = 0;
    log.total = 0;
    return log;
}

/* Returns a block the caller must free. The letters repeat every 26 bytes, which does not divide
   the 4096-byte chunk: the second chunk starts with O, not A, so swapped or repeated chunks show
   up in the comparison. */
static uint8_t* Block(size_t length)
{
    uint8_t* block = (uint8_t*)malloc(length);
    size_t i;
    for (i = 0; i < length; ++i) {
        block[i] = (uint8_t)('A' + i % 26);
    }
    return block;
}

static void TestUsbWrites(void)
{
    /* Over USB one call per 4096-byte chunk; a block of whole chunks gets its framing byte in a
       piece of its own, which reports nothing new. A multiple of 64 that is no multiple of the
       chunk (10240) goes out as its whole chunks and then the rest with the framing byte, and
       still ends with a call for the whole block. */
    static const struct {
        size_t length;
        /* 10000 bytes go out as 4096, 4096 and 1808, three calls; 10240 as 4096, 4096 and 2048,
           also three; 8192 as two whole chunks, two calls. */
        int calls;
    } blocks[] = {{10000, 3}, {8192, 2}, {64, 1}, {10240, 3}};
    size_t i;
    for (i = 0; i < sizeof blocks / sizeof blocks[0]; ++i) {
        uint8_t* data = Block(blocks[i].length);
        progress_log print = NewProgressLog();
        progress_log firmware = NewProgressLog();
        CHECK_RESULT(TP7XX_OK,
                     tp7xx_send_print_data(usb, data, blocks[i].length, LogProgress, &print));
        CHECK(capi_sim_received_print_data(sim, data, blocks[i].length));
        CHECK(print.calls == blocks[i].calls && print.ordered);
        /* The last call must report the full length, so a caller's progress display reaches its
           end. */
        CHECK(print.lastWritten == blocks[i].length && print.total == blocks[i].length);

        /* The number 258 does not fit in one byte: cut to eight bits it would arrive as 2, and the
           check on the received block would fail. */
        CHECK_RESULT(TP7XX_OK, tp7xx_write_firmware_data(usb, 0, data, blocks[i].length, 258,
                                                         LogProgress, &firmware));
        CHECK(capi_sim_received_firmware_block(sim, 258, data, blocks[i].length));
        CHECK(firmware.calls == blocks[i].calls && firmware.ordered);
        CHECK(firmware.lastWritten == blocks[i].length);
        free(data);
    }

    /* No callback, and an empty block: nothing to report. */
    CHECK_RESULT(TP7XX_OK, tp7xx_write_firmware_data(usb, 0, NULL, 0, 7, NULL, NULL));
    /* A null pointer is accepted here because the length is 0. NullFirmware passes null with
       length 10 and is refused. */
    CHECK(capi_sim_received_firmware_block(sim, 7, NULL, 0));

    /* TestFailures relies on this 200 still being the last density received, so this test has to
       run before it and nothing between may set another. */
    CHECK_RESULT(TP7XX_OK, tp7xx_set_print_density(usb, 200));
    CHECK(capi_sim_received_density(sim, 200));
}

static void TestNetworkPrinter(void)
{
    uint8_t* data = Block(10000);
    progress_log print = NewProgressLog();
    tp7xx_firmware_version version;
    uint8_t configuration[TP7XX_NETWORK_CONFIGURATION_LENGTH];
    /* Starts at a value the library would not leave behind, so that the -1 checked below must have
       been written by the refused call. */
    int32_t result = 5;
    size_t wireBefore;

    /* One TCP send carries the whole block. */
    CHECK_RESULT(TP7XX_OK, tp7xx_send_print_data(network, data, 10000, LogProgress, &print));
    CHECK(capi_sim_received_print_data(sim, data, 10000));
    /* USB reports these same 10000 bytes in three steps; over TCP the single call already carries
       the total. */
    CHECK(print.calls == 1 && print.lastWritten == 10000 && print.total == 10000);

    /* The rest of the command set is the USB printer's: refused before any traffic. */
    wireBefore = capi_sim_wire_size(sim);
    CHECK_RESULT(TP7XX_ERROR_NOT_SUPPORTED, tp7xx_read_firmware_version(network, &version));
    CHECK_ERROR_OF("tp7xx_read_firmware_version");
    CHECK_RESULT(TP7XX_ERROR_NOT_SUPPORTED, tp7xx_set_print_density(network, 1));
    CHECK_RESULT(TP7XX_ERROR_NOT_SUPPORTED,
                 tp7xx_read_network_configuration(network, configuration, sizeof configuration));
    CHECK_RESULT(TP7XX_ERROR_NOT_SUPPORTED,
                 tp7xx_write_network_configuration(network, configuration, sizeof configuration,
                                                   &result, NULL, NULL));
    /* Even a call that is refused outright sets the caller's result, so it never keeps a stale
       number that could be taken for an answer. */
    CHECK(result == -1);
    CHECK_RESULT(TP7XX_ERROR_NOT_SUPPORTED,
                 tp7xx_write_firmware_data(network, 0, data, 10, 0, NULL, NULL));
    /* The simulator counts the bytes that reach it. An unchanged count shows that the refusals
       came before anything was sent. */
    CHECK(capi_sim_wire_size(sim) == wireBefore);
    free(data);
}

static void TestOpening(void)
{
    char withPort[48], withPortZero[48], bracketed[48];
    /* The addresses that contain the simulator's own are known only at run time. Rows 0, 1 and 3
       therefore start as NULL and are filled in by index below; a row inserted among them shifts
       those indexes. */
    struct {
        const char* address;
        int result;
    } hosts[] = {
        {NULL, TP7XX_OK},
        {NULL, TP7XX_ERROR_INVALID_ARGUMENT},
        {"printer name", TP7XX_ERROR_INVALID_ARGUMENT},
        {NULL, TP7XX_ERROR_INVALID_ARGUMENT},
        {"", TP7XX_ERROR_INVALID_ARGUMENT},
        {"no-such-printer.invalid", TP7XX_ERROR_NOT_FOUND},
    };
    size_t i;
    sprintf(withPort, "%s:9100", simAddress);
    /* Port 0 is refused as an argument, and so is the simulator's address in square brackets,
       while the same address with port 9100 opens. */
    sprintf(withPortZero, "%s:0", simAddress);
    sprintf(bracketed, "[%s]", simAddress);
    hosts[0].address = withPort;
    hosts[1].address = withPortZero;
    hosts[3].address = bracketed;
    for (i = 0; i < sizeof hosts / sizeof hosts[0]; ++i) {
        tp7xx_printer* printer = (tp7xx_printer*)&printer; /* an open that fails clears it */
        const int result = tp7xx_open_host(hosts[i].address, &printer);
        CHECK_RESULT(hosts[i].result, result);
        if (result == TP7XX_OK) {
            uint8_t record[TP7XX_STATUS_LENGTH];
            /* A successful open does not show that anyone listens, as TestPort proves, so the
               address is tried with a real status read. */
            CHECK_RESULT(TP7XX_OK, tp7xx_read_status(printer, record, sizeof record));
            CHECK_TEXT("", tp7xx_last_error());
            CHECK_RESULT(TP7XX_OK, tp7xx_close(printer));
        } else {
            /* The handle started out non-null, so this shows that the failed open cleared it and
               left no pointer a caller might use or close. */
            CHECK(printer == NULL);
            CHECK_ERROR_OF("tp7xx_open_host");
        }
    }
    CHECK_RESULT(TP7XX_OK, tp7xx_close(NULL));
}

/* A second printer behind the same address, on another port. */
static void TestPort(void)
{
    capi_sim* other = capi_sim_start(simAddress, 9101, "tp7xx-capi-c99-9101");
    tp7xx_printer* printer = NULL;
    tp7xx_status_info status;
    uint8_t record[TP7XX_STATUS_LENGTH];
    char otherPort[48];
    sprintf(otherPort, "%s:9101", simAddress);
    /* The main simulator is idle. With this one printing, the status read below reveals which of
       the two answered, and so whether the port in the address was used. */
    capi_sim_set_print_state(other, 1);
    CHECK_RESULT(TP7XX_OK, tp7xx_open_host(otherPort, &printer));
    CHECK_RESULT(TP7XX_OK, tp7xx_read_status_info(printer, &status));
    CHECK(status.printState == TP7XX_PRINT_STATE_PRINTING);
    tp7xx_close(printer);
    capi_sim_stop(other);

    /* The simulator on this port has stopped, yet opening still succeeds: the connection is made
       by the first exchange, which is where the error appears. */
    CHECK_RESULT(TP7XX_OK, tp7xx_open_host(otherPort, &printer));
    CHECK_RESULT(TP7XX_ERROR_CONNECTION, tp7xx_read_status(printer, record, sizeof record));
    tp7xx_close(printer);
}

#ifdef _WIN32
static void TestQueueNotFound(void)
{
    tp7xx_printer* printer = NULL;
    /* The Windows spooler can say for certain that it has no such queue, so the result is "not
       found" and not "spooler unavailable" as in the Linux variant below. */
    CHECK_RESULT(TP7XX_ERROR_NOT_FOUND, tp7xx_open_queue("tp7xx capi: no such queue", &printer));
    CHECK(printer == NULL);
    CHECK_ERROR_OF("tp7xx_open_queue");
    CHECK_ERROR_MENTIONS("tp7xx capi: no such queue");
}
#else
/* No CUPS scheduler to ask (CUPS_SERVER names a socket that is not there, set before the first
   call): whether the queue exists is not known, and the error says why. */
#define NO_SCHEDULER "/nonexistent/tp7xx-capi/cups.sock"
static void TestQueueNotFound(void)
{
    tp7xx_printer* printer = NULL;
    CHECK_RESULT(TP7XX_ERROR_SPOOLER_UNAVAILABLE,
                 tp7xx_open_queue("tp7xx capi: no such queue", &printer));
    /* The result differs from the one on Windows, but the handle must stay null here as well. */
    CHECK(printer == NULL);
    CHECK_ERROR_OF("tp7xx_open_queue");
    CHECK_ERROR_MENTIONS("the CUPS scheduler at " NO_SCHEDULER " cannot be reached");
}
#endif

#ifdef _WIN32
/* A queue on a Standard TCP/IP port: the network printer at the port's address. */
static void TestNetworkQueue(void)
{
    capi_queue* queue = capi_queue_add_network(simAddress);
    tp7xx_printer* printer = NULL;
    tp7xx_status_info status;
    tp7xx_nfc_tag_data tag;
    CHECK_RESULT(TP7XX_OK, tp7xx_open_queue(capi_queue_name(queue), &printer));
    CHECK_RESULT(TP7XX_OK, tp7xx_read_status_info(printer, &status));
    CheckHealthyStatus(&status);
    /* A queue on a network port leads to the network printer, so the USB-only queries are refused
       just as for a handle from tp7xx_open_host. */
    CHECK_RESULT(TP7XX_ERROR_NOT_SUPPORTED, tp7xx_read_nfc_tag_data(printer, &tag));
    tp7xx_close(printer);
    /* The handle is closed first, so the queue is not removed while a printer opened through it is
       still in use. */
    capi_queue_remove(queue);
}
#endif

/* Each bad call goes to the simulator's printers; none of them may reach it. */
typedef int (*bad_call)(void);
static int NullPrinter(void)
{
    uint8_t record[TP7XX_STATUS_LENGTH];
    return tp7xx_read_status(NULL, record, sizeof record);
}
static int NullRecord(void) { return tp7xx_read_status(usb, NULL, TP7XX_STATUS_LENGTH); }
/* The buffer itself is long enough and only the stated size is one byte short: the library must go
   by the size it is told. */
static int ShortRecord(void)
{
    uint8_t record[TP7XX_STATUS_LENGTH];
    return tp7xx_read_status(network, record, TP7XX_STATUS_LENGTH - 1);
}
static int NullStatusInfo(void) { return tp7xx_read_status_info(usb, NULL); }
static int DecodeShort(void)
{
    tp7xx_status_info status;
    return tp7xx_decode_status(expectedStatus, TP7XX_STATUS_LENGTH - 1, &status);
}
static int NullVersion(void) { return tp7xx_read_firmware_version(usb, NULL); }
static int NullPbb(void) { return tp7xx_read_pbb_configuration(usb, NULL); }
static int NullTag(void) { return tp7xx_read_nfc_tag_data(usb, NULL); }
/* 256 is the first value that no longer fits in a byte. It must be refused, not cut down to 0 and
   sent. */
static int DensityTooLarge(void) { return tp7xx_set_print_density(usb, 256); }
static int NullPrintData(void) { return tp7xx_send_print_data(usb, NULL, 10, NULL, NULL); }
static int NullFirmware(void) { return tp7xx_write_firmware_data(usb, 0, NULL, 10, 0, NULL, NULL); }
static int NullPbbFirmware(void) { return tp7xx_send_pbb_firmware(usb, NULL, 1, 0, NULL, NULL); }
static int ShortConfigurationRoom(void)
{
    uint8_t record[TP7XX_NETWORK_CONFIGURATION_LENGTH];
    return tp7xx_read_network_configuration(usb, record, sizeof record - 1);
}
/* Everything but the stated length is valid, so the refusal can only come from the 60. */
static int ConfigurationOf60(void)
{
    uint8_t record[TP7XX_NETWORK_CONFIGURATION_LENGTH] = {0};
    int32_t result = 0;
    return tp7xx_write_network_configuration(usb, record, 60, &result, NULL, NULL);
}
static int NullResult(void)
{
    uint8_t record[TP7XX_NETWORK_CONFIGURATION_LENGTH] = {0};
    return tp7xx_write_network_configuration(usb, record, sizeof record, NULL, NULL, NULL);
}
static int NullOutHandle(void) { return tp7xx_open_device(capi_sim_device_path(sim), NULL); }
static int NullDevicePath(void)
{
    tp7xx_printer* printer = NULL;
    return tp7xx_open_device(NULL, &printer);
}
/* 0xC3 needs a continuation byte after it, and 0x28, an opening parenthesis, is not one. */
static int InvalidUtf8Queue(void)
{
    tp7xx_printer* printer = NULL;
    return tp7xx_open_queue("queue \xC3\x28", &printer);
}
/* The byte 0xFF never occurs in UTF-8. The rest is the simulator's real address, so the bad first
   byte is the only fault. */
static int InvalidUtf8Host(void)
{
    tp7xx_printer* printer = NULL;
    char invalid[48];
    sprintf(invalid, "\xFF%s", simAddress);
    return tp7xx_open_host(invalid, &printer);
}

static void TestInvalidArguments(void)
{
    /* Pairs each bad call with the function its error text must start with. The calls have
       different parameters, so each is wrapped in a function without any to fit one table. */
    static const struct {
        const char* function;
        bad_call call;
    } calls[] = {
        {"tp7xx_read_status", NullPrinter},
        {"tp7xx_read_status", NullRecord},
        {"tp7xx_read_status", ShortRecord},
        {"tp7xx_read_status_info", NullStatusInfo},
        {"tp7xx_decode_status", DecodeShort},
        {"tp7xx_read_firmware_version", NullVersion},
        {"tp7xx_read_pbb_configuration", NullPbb},
        {"tp7xx_read_nfc_tag_data", NullTag},
        {"tp7xx_set_print_density", DensityTooLarge},
        {"tp7xx_send_print_data", NullPrintData},
        {"tp7xx_write_firmware_data", NullFirmware},
        {"tp7xx_send_pbb_firmware", NullPbbFirmware},
        {"tp7xx_read_network_configuration", ShortConfigurationRoom},
        {"tp7xx_write_network_configuration", ConfigurationOf60},
        {"tp7xx_write_network_configuration", NullResult},
        {"tp7xx_open_device", NullOutHandle},
        {"tp7xx_open_device", NullDevicePath},
        {"tp7xx_open_queue", InvalidUtf8Queue},
        {"tp7xx_open_host", InvalidUtf8Host},
    };
    /* One count taken before the loop and compared after it covers all the rows: a single byte
       sent by any of them would show. */
    const size_t wireBefore = capi_sim_wire_size(sim);
    size_t i;
    for (i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        CHECK_RESULT(TP7XX_ERROR_INVALID_ARGUMENT, calls[i].call());
        if (strncmp(tp7xx_last_error(), calls[i].function, strlen(calls[i].function)) != 0) {
            /* CHECK_RESULT prints the same call text for every row, so this message adds the row's
               index to tell which bad call failed. */
            fprintf(stderr, "bad call %u: last error \"%s\" does not name %s\n", (unsigned)i,
                    tp7xx_last_error(), calls[i].function);
            ++capi_failures;
        }
    }
    CHECK(capi_sim_wire_size(sim) == wireBefore);
}

/* The calls that only release or describe leave the reason of the failure before them, so that a
   program may close its handle first and report after; any other call that succeeds clears it. */
static void TestTheReasonOutlivesReleasing(void)
{
    tp7xx_printer* refusing = NULL;
    tp7xx_fleet* fleet = NULL;
    uint8_t record[TP7XX_STATUS_LENGTH];
    tp7xx_status_info status;
    char reason[1024];

    /* The fleet and the printer are created before the failure on purpose: a successful create or
       open afterwards would clear the text this test wants to keep. */
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_create(0, &fleet));
    CHECK_RESULT(TP7XX_OK, tp7xx_open_host(refusingAddress, &refusing));
    CHECK_RESULT(TP7XX_ERROR_CONNECTION, tp7xx_read_status(refusing, record, sizeof record));
    /* The text is copied because later calls are compared with it. strncpy leaves no terminator
       when the source fills the space, hence the explicit zero after it. */
    strncpy(reason, tp7xx_last_error(), sizeof reason - 1);
    reason[sizeof reason - 1] = '\0';
    /* strstr returning the start of the buffer means that the text begins with these words, not
       merely contains them. */
    CHECK(strstr(reason, "tp7xx_read_status: cannot connect") == reason);

    CHECK_RESULT(TP7XX_OK, tp7xx_close(refusing));
    CHECK_TEXT(reason, tp7xx_last_error());
    CHECK_RESULT(TP7XX_OK, tp7xx_close(NULL));
    CHECK_TEXT(reason, tp7xx_last_error());
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_destroy(fleet));
    CHECK_RESULT(TP7XX_OK, tp7xx_fleet_destroy(NULL));
    CHECK_TEXT(reason, tp7xx_last_error());
    CHECK_TEXT(TP7XX_VERSION, tp7xx_version());
    CHECK_TEXT("printer not reachable", tp7xx_result_text(TP7XX_ERROR_CONNECTION));
    CHECK_TEXT(reason, tp7xx_last_error());

    /* Decoding is an ordinary call and needs no printer, so its success alone is what empties the
       text. */
    CHECK_RESULT(TP7XX_OK, tp7xx_decode_status(expectedStatus, sizeof expectedStatus, &status));
    CHECK_TEXT("", tp7xx_last_error());
}

/* The last line of each level the library logged. */
typedef struct log_lines {
    int errors;
    char lastError[512];
} log_lines;

static void KeepLine(void* context, int level, const char* line)
{
    log_lines* lines = (log_lines*)context;
    /* Lines of other levels are dropped; only errors are counted, and the newest replaces the one
       before. */
    if (level == TP7XX_LOG_ERROR) {
        ++lines->errors;
        strncpy(lines->lastError, line, sizeof lines->lastError - 1);
        lines->lastError[sizeof lines->lastError - 1] = '\0';
    }
}

static void TestFailures(void)
{
    tp7xx_printer* refusing = NULL;
    tp7xx_printer* missing = NULL;
    uint8_t record[TP7XX_STATUS_LENGTH];
    log_lines lines;
    memset(&lines, 0, sizeof lines);

    /* The library now holds a pointer to a local variable, so the callback has to be removed
       before this function returns. */
    CHECK_RESULT(TP7XX_OK, tp7xx_set_log_callback(KeepLine, &lines));

    /* Nobody listens there: the connection is refused, and the library logged why. */
    CHECK_RESULT(TP7XX_OK, tp7xx_open_host(refusingAddress, &refusing));
    CHECK_RESULT(TP7XX_ERROR_CONNECTION, tp7xx_read_status(refusing, record, sizeof record));
    CHECK_ERROR_OF("tp7xx_read_status");
    CHECK_ERROR_MENTIONS("PrintDeviceConnectionException");
    CHECK(lines.errors >= 1);
    CHECK(strstr(lines.lastError, "TcpPrintDevice") != NULL);
    /* The logged line must appear word for word in the error text. This has to be checked before
       the next failing call replaces that text. */
    CHECK(strstr(tp7xx_last_error(), lines.lastError) != NULL);

    /* A device path where there is none. */
    CHECK_RESULT(TP7XX_OK, tp7xx_open_device(MISSING_DEVICE, &missing));
    CHECK_RESULT(TP7XX_ERROR_CONNECTION, tp7xx_read_status(missing, record, sizeof record));
    tp7xx_close(missing);

    /* Removed, the callback hears nothing more. */
    CHECK_RESULT(TP7XX_OK, tp7xx_set_log_callback(NULL, NULL));
    /* The same refused read that logged an error above is repeated, so a count that stays at 0
       shows the callback is really gone. */
    lines.errors = 0;
    CHECK_RESULT(TP7XX_ERROR_CONNECTION, tp7xx_read_status(refusing, record, sizeof record));
    CHECK(lines.errors == 0);
    tp7xx_close(refusing);

    /* The printer hangs up in the middle of the reply. */
    capi_sim_set_faults(sim, 0, 10);
    /* The simulator closes the connection after 10 of the reply's 32 bytes. That is an I/O error,
       not a time-out or a refused connection. */
    CHECK_RESULT(TP7XX_ERROR_IO, tp7xx_read_status(network, record, sizeof record));
    CHECK_ERROR_MENTIONS("PrintDeviceReadException");
    /* -1 turns the cut off again; left on, it would spoil later replies from the shared simulator. */
    capi_sim_set_faults(sim, 0, -1);

    /* The density command goes only to an idle printer, and the caller is told. */
    capi_sim_set_print_state(sim, 1);
    CHECK_RESULT(TP7XX_ERROR_NOT_READY, tp7xx_set_print_density(usb, 9));
    CHECK_ERROR_OF("tp7xx_set_print_density");
    /* The 200 dates from TestUsbWrites. Had the refused command gone out, the simulator would now
       hold 9. */
    CHECK(capi_sim_received_density(sim, 200)); /* still the one before */
    capi_sim_set_print_state(sim, 0);
    /* The identical call succeeds once the printer is idle, so the print state alone caused the
       refusal. */
    CHECK_RESULT(TP7XX_OK, tp7xx_set_print_density(usb, 9));
    CHECK(capi_sim_received_density(sim, 9));
}

int main(void)
{
#ifndef _WIN32
    setenv("CUPS_SERVER", NO_SCHEDULER, 1);
#endif
    simAddress = capi_test_address(150);
    refusingAddress = capi_test_address(151);
    sim = capi_sim_start(simAddress, 9100, "tp7xx-capi-c99");
    CHECK_RESULT(TP7XX_OK, tp7xx_open_device(capi_sim_device_path(sim), &usb));
    CHECK_RESULT(TP7XX_OK, tp7xx_open_host(simAddress, &network));
    /* Without both handles the tests would fail one after another for the same reason. The failed
       open is already counted, so the exit status is not 0. */
    if (usb == NULL || network == NULL) {
        return capi_report("capi_c99_test");
    }

    TestVersion();
    TestTheReasonOutlivesReleasing();
    TestInvalidArguments();
    TestStatus();
    TestDecodeStatus();
    TestUsbQueries();
    /* Has to stay ahead of TestFailures, which expects the density set here. */
    TestUsbWrites();
    TestNetworkPrinter();
    TestOpening();
    TestPort();
    TestQueueNotFound();
#ifdef _WIN32
    TestNetworkQueue();
#endif
    TestFailures();

    /* The handles are closed while the simulator still runs, and the simulator is stopped last. */
    tp7xx_close(usb);
    tp7xx_close(network);
    capi_sim_stop(sim);
    /* The number of failed checks becomes the exit status, so 0 means that everything passed. */
    return capi_report("capi_c99_test");
}
