/* The floor of `tp7xx status --host ADDRESS` as a process: a C program that makes the same
 * exchange with bare system calls (connect to port 9100, send 1B 41 00, receive the 32-byte
 * record, close) and prints the record as hex. Exit status 0 when 32 bytes came. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(9100);
    if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) {
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (const struct sockaddr*)&address, sizeof address) != 0) {
        return 1;
    }
    const unsigned char request[3] = {0x1B, 0x41, 0x00};
    unsigned char record[32];
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != (ssize_t)sizeof request ||
        recv(fd, record, sizeof record, MSG_WAITALL) != (ssize_t)sizeof record) {
        close(fd);
        return 1;
    }
    close(fd);
    for (size_t i = 0; i < sizeof record; ++i) {
        printf("%02X%c", record[i], i + 1 < sizeof record ? ' ' : '\n');
    }
    return 0;
}
