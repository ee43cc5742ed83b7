/* The simulated printer for the C programs of this folder, behind a C interface: the
   simulator's engine in this process, served over TCP and over the platform's stand-in for a
   USB print interface (a pseudo-terminal on Linux, a named pipe pair on Windows). The C API
   under test reaches it only through the native module, the way a C program would. */
#ifndef TP7XX_TESTS_CAPI_SIM_FIXTURE_H
#define TP7XX_TESTS_CAPI_SIM_FIXTURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct capi_sim capi_sim;

/* "127.A.B.host": the host'th loopback address (1 to 254) of this process's own block, which no
   other test process uses (fakes/test_addresses.h). The text stays valid until the program
   ends. Aborts the program when no block can be had. */
const char* capi_test_address(int host);

/* A healthy idle printer on tcpAddress and tcpPort and on a USB stand-in; name tells parallel
   programs' pipes apart. Aborts the program when the simulator cannot be served. */
capi_sim* capi_sim_start(const char* tcpAddress, uint16_t tcpPort, const char* name);
void capi_sim_stop(capi_sim* sim);

/* What tp7xx_open_device takes, UTF-8. */
const char* capi_sim_device_path(const capi_sim* sim);

/* 0 idle, 1 printing, 2 error, 3 cancel, 4 busy. */
void capi_sim_set_print_state(capi_sim* sim, int state);
/* Replies never come (neverAnswer), or the connection closes after that many reply bytes
   (closeAfterReplyBytes >= 0). */
void capi_sim_set_faults(capi_sim* sim, int neverAnswer, long closeAfterReplyBytes);

void capi_sim_status_record(const capi_sim* sim, uint8_t record[32]);
void capi_sim_network_configuration(const capi_sim* sim, uint8_t record[61]);

/* Every byte received so far. */
size_t capi_sim_wire_size(const capi_sim* sim);
/* The following wait up to 5 s for the simulator to have taken the bytes in. */
/* 1 when the last print data block received is exactly data. */
int capi_sim_received_print_data(capi_sim* sim, const uint8_t* data, size_t length);
/* 1 when the last firmware block carries value, declares length and holds exactly data. */
int capi_sim_received_firmware_block(capi_sim* sim, uint32_t value, const uint8_t* data,
                                     size_t length);
/* 1 when the last density byte received is density. */
int capi_sim_received_density(capi_sim* sim, int density);

/* Holds the printer access lock of that name (as the library names it) until released. */
typedef struct capi_lock capi_lock;
capi_lock* capi_lock_hold(const char* name);
void capi_lock_release(capi_lock* lock);

#ifdef _WIN32
/* A real print queue on a Standard TCP/IP port whose registry key gives address as its
   "IPAddress". Aborts the program when the spooler refuses. */
typedef struct capi_queue capi_queue;
capi_queue* capi_queue_add_network(const char* address);
const char* capi_queue_name(const capi_queue* queue);
void capi_queue_remove(capi_queue* queue);
#endif

#ifdef __cplusplus
}
#endif

#endif
