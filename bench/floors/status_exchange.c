/* The floor of `tp7xx status --host ADDRESS` as a process: a C program that makes the same
 * exchange with bare system calls (connect to port 9100, send 1B 41 00, receive the 32-byte
 * record, close) and prints the record as hex. Exit status 0 when 32 bytes came. */
#include "status_request.h"

#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    unsigned char record[RecordLength];
    const int fd = AskStatus(argv[1], record);
    if (fd < 0) {
        return fd == -2 ? 2 : 1;
    }
    close(fd);
    for (size_t i = 0; i < RecordLength; ++i) {
        printf("%02X%c", record[i], i + 1 < RecordLength ? ' ' : '\n');
    }
    return 0;
}
