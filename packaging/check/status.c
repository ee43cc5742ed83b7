/* A program as a library user writes it, built against the installed headers and library only.
     status ADDRESS
   It asks the printer at ADDRESS for its status through the C API, and calls the host's status
   entry point for a print queue nobody has, which must give the empty record. It prints one
   line each for the package check to compare. */
#include <stdio.h>

#include "tp7xx.h"
#include "tp7xx_native.h"
#include "tp7xx_version.h"

static int StatusByAddress(const char* address)
{
    tp7xx_printer* printer = NULL;
    uint8_t record[TP7XX_STATUS_LENGTH];
    tp7xx_status_info status;
    int result = tp7xx_open_host(address, &printer);
    if (result == TP7XX_OK) {
        result = tp7xx_read_status(printer, record, sizeof record);
    }
    if (result == TP7XX_OK) {
        result = tp7xx_decode_status(record, sizeof record, &status);
    }
    tp7xx_close(printer);
    if (result != TP7XX_OK) {
        fprintf(stderr, "status of %s: %s: %s\n", address, tp7xx_result_text(result),
                tp7xx_last_error());
        return 1;
    }
    printf("printer at %s: %d-byte status record, print state %s\n", address, (int)sizeof record,
           status.printStateText);
    return 0;
}

static int StatusOfUnknownQueue(void)
{
    uint8_t record[TP7XX_STATUS_RECORD_LENGTH];
    int32_t recordLength = -1;
    int32_t code = tp7xx_get_status(u"TP7xx package check", 0, 0, record, &recordLength);
    if (code != TP7XX_NATIVE_OK) {
        fprintf(stderr, "tp7xx_get_status failed with code %d\n", (int)code);
        return 1;
    }
    printf("unknown queue: status record of %d bytes\n", (int)recordLength);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
        return 2;
    }
    printf("library %s, headers %s\n", tp7xx_version(), TP7XX_VERSION);
    return StatusByAddress(argv[1]) | StatusOfUnknownQueue();
}
