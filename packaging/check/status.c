/* A program as a library user writes it, built against the installed headers and library only:
   it asks for a status record and prints what came back. With no such print queue the library
   answers with the empty record, which is what the package check expects. */
#include <stdio.h>
#include <string.h>

#include "tp7xx_native.h"
#include "tp7xx_version.h"

int main(int argc, char** argv)
{
    uint8_t record[TP7XX_STATUS_RECORD_LENGTH];
    int32_t recordLength = -1;
    int32_t code;
    int32_t i;

    (void)argc;
    (void)argv;
    memset(record, 0, sizeof record);
    code = tp7xx_get_status(u"TP7xx package check", 0, 0, record, &recordLength);
    if (code != TP7XX_NATIVE_OK) {
        fprintf(stderr, "tp7xx_get_status failed with code %d\n", (int)code);
        return 1;
    }
    printf("library %s: status record of %d bytes", TP7XX_VERSION, (int)recordLength);
    for (i = 0; i < recordLength; ++i) {
        printf(" %02X", record[i]);
    }
    printf("\n");
    return 0;
}
