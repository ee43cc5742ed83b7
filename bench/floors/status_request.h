/* What both floor programs that meet a printer do first, with bare system calls: connect to
 * port 9100 of an IPv4 address, send the status request 1B 41 00 and receive the 32-byte
 * record. A header of inline code, so that each floor stays one translation unit that loads
 * nothing but the C library. */
#ifndef TP7XX_BENCH_FLOORS_STATUS_REQUEST_H
#define TP7XX_BENCH_FLOORS_STATUS_REQUEST_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { RecordLength = 32 };

/* The connected socket with the record received into `record`; -2 for an address that is no
 * IPv4 address, -1 for a failed exchange (nothing stays open then). */
static inline int AskStatus(const char* text, unsigned char record[RecordLength])
{
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(9100);
    if (inet_pton(AF_INET, text, &address.sin_addr) != 1) {
        return -2;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const unsigned char request[3] = {0x1B, 0x41, 0x00};
    if (connect(fd, (const struct sockaddr*)&address, sizeof address) != 0 ||
        send(fd, request, sizeof request, MSG_NOSIGNAL) != (ssize_t)sizeof request ||
        recv(fd, record, RecordLength, MSG_WAITALL) != (ssize_t)RecordLength) {
        close(fd);
        return -1;
    }
    return fd;
}

#endif
