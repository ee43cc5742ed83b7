/* The floor of `tp7xx print --host ADDRESS FILE` as a process: a C program that reads the file
 * with one sized read into memory it does not fill first, asks the printer's status (1B 41 00,
 * 32 bytes back) and sends every byte of the file on the same connection, with bare system
 * calls. Exit status 0 when everything went out. */
#include "status_request.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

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
    unsigned char record[RecordLength];
    const int fd = AskStatus(argv[1], record);
    if (fd < 0) {
        return fd == -2 ? 2 : 1;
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
