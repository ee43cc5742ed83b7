/* The floor of `tp7xx print --host ADDRESS FILE` as a process: a C program that reads the file
 * with one sized read into memory it does not fill first, asks the printer's status (1B 41 00,
 * 32 bytes back) and sends every byte of the file on the same connection, with bare system
 * calls. Exit status 0 when everything went out. */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        return 2;
    }
    const int file = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (file < 0 || fstat(file, &status) != 0 || status.st_size <= 0) {
        return 1;
    }
    const size_t size = (size_t)status.st_size;
    unsigned char* data = malloc(size);
    if (data == NULL || read(file, data, size) != (ssize_t)size) {
        return 1;
    }
    close(file);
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
        return 1;
    }
    size_t sent = 0;
    while (sent < size) {
        const ssize_t count = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return 1;
        }
        sent += (size_t)count;
    }
    close(fd);
    free(data);
    return 0;
}
