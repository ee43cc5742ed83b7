/* The C API of the TP7xx communication library: every operation of the printer, for programs in C
   or any language that calls C (Python ctypes, Go cgo, ...).

   Printers. A printer is opened by one of three names and used through the opaque handle that
   the open gives back, until tp7xx_close:
     tp7xx_open_queue   a print queue, found the way the host calls find it (see there);
     tp7xx_open_host    a network printer by "NAME", "IPv4" or "[IPv6]", each with an optional
                        ":PORT" (9100 when none is given);
     tp7xx_open_device  a USB print interface by its path (/dev/usb/lpN on Linux, a device
                        interface path on Windows).
   Opening talks to no printer; every operation is one or more exchanges of its own, each of
   which takes the machine-wide printer access lock (waiting at most 5000 ms), opens the
   transport, talks, closes it and gives the lock back. Nothing stays open between calls.

   Results. Every function but tp7xx_version, tp7xx_last_error and tp7xx_result_text returns
   TP7XX_OK (0) or a negative tp7xx_result. After a negative result tp7xx_last_error() describes
   it for the calling thread: what happened, in the words the tp7xx tool and the gateway use for
   the same fault, and for an error the library raised its source, kind and message in brackets,
   as the library's log line has them. Arguments are checked before anything else is done: a null pointer, a buffer that
   is too small or a length that does not fit gives TP7XX_ERROR_INVALID_ARGUMENT and nothing is
   sent. Out-parameters are written only on TP7XX_OK, except where a function says otherwise; a
   failed open leaves *printer NULL.

   Texts. Every string passed in or handed out is UTF-8 and NUL-terminated; a name that is not
   valid UTF-8 is refused. Decoded texts sit in fixed arrays of TP7XX_TEXT_SIZE bytes inside the
   result structures, so the caller owns all memory.

   Threads. Any thread may call any function. A handle may be shared between threads as long as
   none of them closes it while another still uses it; the printer access lock serializes the
   exchanges of all threads and processes, so two threads asking the same printer at once take
   turns (and one gets TP7XX_ERROR_BUSY when the other holds the printer longer than 5000 ms).
   The last error is kept per thread. Operations block the calling thread for the whole
   exchange, including the protocol's pauses (up to 3000 ms while a printer is printing, 1000 ms
   in a PBB firmware block, at least 2000 ms per read-back of a written network
   configuration).

   Logging. The library writes diagnostic lines (for every error it raises, and warnings) to the
   callback given to tp7xx_set_log_callback. The list of sinks behind it is not locked: set the
   callback before the first call into the library and remove it (NULL) after the last one,
   while no other thread is inside the library. */
#ifndef TP7XX_H
#define TP7XX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(TP7XX_NATIVE_BUILDING)
#define TP7XX_API __declspec(dllexport)
#else
#define TP7XX_API __declspec(dllimport)
#endif
#else
#define TP7XX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum tp7xx_result {
    TP7XX_OK = 0,
    /* A null pointer, a buffer too small, a length out of range, an empty or invalid name. */
    TP7XX_ERROR_INVALID_ARGUMENT = -1,
    /* No such print queue, no printer behind it, or a host name that does not resolve. */
    TP7XX_ERROR_NOT_FOUND = -2,
    /* Another thread or process kept the printer for more than 5000 ms. */
    TP7XX_ERROR_BUSY = -3,
    /* The printer did not answer (or take the bytes) in time. */
    TP7XX_ERROR_TIMEOUT = -4,
    /* The printer could not be reached: connection refused, device missing or not openable. */
    TP7XX_ERROR_CONNECTION = -5,
    /* A read or write failed half way: the printer closed the connection, a short write. */
    TP7XX_ERROR_IO = -6,
    /* The printer was not ready for the command (printing, or not idle); nothing was sent. */
    TP7XX_ERROR_NOT_READY = -7,
    /* The printer does not offer the operation over this route (a network printer answers
       only status requests and print data). */
    TP7XX_ERROR_NOT_SUPPORTED = -8,
    TP7XX_ERROR_OUT_OF_MEMORY = -9,
    /* The operating system refused a call (the USB enumeration, the lock object). */
    TP7XX_ERROR_SYSTEM = -10,
    /* Anything else; tp7xx_last_error() says what. */
    TP7XX_ERROR_INTERNAL = -11,

    /* A program that knows fewer codes takes the ones below as any other negative result. */

    /* A reply came whole but is not a status record: it begins with an HTTP status line (a web
       server on the port), a field holds a value that no table of the record lists, or its
       text is not UTF-8 (a device that is no printer). Only the calls that decode the record say so; tp7xx_read_status hands
       the bytes on as they came. */
    TP7XX_ERROR_NOT_A_STATUS_RECORD = -12,
    /* The system refused access to the printer's device: on Linux the user is not in the
       device's group (lp on Debian), on Windows the account lacks the access right. */
    TP7XX_ERROR_ACCESS_DENIED = -13,
    /* The spooler (the CUPS scheduler on Linux) did not answer, so whether the queue exists is
       not known. */
    TP7XX_ERROR_SPOOLER_UNAVAILABLE = -14
};

#define TP7XX_STATUS_LENGTH 32
#define TP7XX_NETWORK_CONFIGURATION_LENGTH 61
#define TP7XX_MAC_ADDRESS_LENGTH 6
/* Room of every text array below, terminating NUL included. */
#define TP7XX_TEXT_SIZE 64

/* print_state of tp7xx_status_info. */
#define TP7XX_PRINT_STATE_IDLE 0
#define TP7XX_PRINT_STATE_PRINTING 1
#define TP7XX_PRINT_STATE_NOT_READY 2 /* error, cancel, busy, or a state not known */

/* The 32-byte status record decoded. A value without a name gives the text "unknown". */
typedef struct tp7xx_status_info {
    int32_t printState; /* TP7XX_PRINT_STATE_* */
    char printStateText[TP7XX_TEXT_SIZE];
    uint32_t value1to4;
    uint32_t value5to6;
    char cutterStatusText[TP7XX_TEXT_SIZE];
    char errorStatusText[TP7XX_TEXT_SIZE];
    uint8_t value9;
    char mediaStatusText[TP7XX_TEXT_SIZE];
    char text11to21[TP7XX_TEXT_SIZE];
    uint32_t value23to26;
    uint32_t value27to28;
    char chargingAdapterText[TP7XX_TEXT_SIZE];
    char chargingStatusText[TP7XX_TEXT_SIZE];
    char batteryStatusText[TP7XX_TEXT_SIZE];
    char batteryHealthText[TP7XX_TEXT_SIZE];
    uint16_t value31;
} tp7xx_status_info;

typedef struct tp7xx_firmware_version {
    char text1[TP7XX_TEXT_SIZE];
    char text2[TP7XX_TEXT_SIZE];
    char text3[TP7XX_TEXT_SIZE];
    char text4[TP7XX_TEXT_SIZE];
} tp7xx_firmware_version;

/* The configuration block of the printer's PBB module. */
typedef struct tp7xx_pbb_configuration {
    char text1[TP7XX_TEXT_SIZE];
    char text2[TP7XX_TEXT_SIZE];
    char macAddressText[TP7XX_TEXT_SIZE]; /* "0A:1B:FF:00:C3:07" */
    uint8_t macAddress[TP7XX_MAC_ADDRESS_LENGTH];
} tp7xx_pbb_configuration;

/* The NFC tag of the loaded label roll. A code without a name gives "Undefined". */
typedef struct tp7xx_nfc_tag_data {
    char tagText[TP7XX_TEXT_SIZE];
    char brand[TP7XX_TEXT_SIZE];
    char mediaType[TP7XX_TEXT_SIZE];
    char mediaForm[TP7XX_TEXT_SIZE];
    char labelColor[TP7XX_TEXT_SIZE];
    char printColor[TP7XX_TEXT_SIZE];
    char counterMode[TP7XX_TEXT_SIZE];
    uint32_t counter;
} tp7xx_nfc_tag_data;

typedef struct tp7xx_printer tp7xx_printer;

/* Called after each piece of a print data or firmware block has been written: the bytes of the
   block written so far and the block's length. Over USB a piece is one 4096-byte chunk; over
   the network the block goes out in one piece, so the callback is called once. The last call
   has bytesWritten == bytesTotal; an empty block calls nothing. Runs on the calling thread. */
typedef void (*tp7xx_progress_callback)(void* context, uint64_t bytesWritten, uint64_t bytesTotal);

/* Called after each read-back of a written network configuration: its number (1 to 15), the
   record read (length 0 when the printer was printing at that moment) and whether it agrees
   with the record written (1) or not (0). Runs on the calling thread. */
typedef void (*tp7xx_read_back_callback)(void* context, int attempt, const uint8_t* record,
                                         size_t recordLength, int agrees);

#define TP7XX_LOG_ERROR 0
#define TP7XX_LOG_WARNING 1
#define TP7XX_LOG_INFORMATION 2

/* One diagnostic line, UTF-8, valid only during the call. May be called from any thread that is
   inside the library, also from several at once. */
typedef void (*tp7xx_log_callback)(void* context, int level, const char* line);

/* The project version, "MAJOR.MINOR.PATCH". */
TP7XX_API const char* tp7xx_version(void);

/* The calling thread's description of its last negative result; "" after a call that returned
   TP7XX_OK, except the calls that only release or describe (tp7xx_close, tp7xx_fleet_destroy,
   tp7xx_version, tp7xx_result_text), which leave it as it was: a program may close its handle
   first and report the reason after. Valid until the thread's next other call into the
   library. */
TP7XX_API const char* tp7xx_last_error(void);

/* A short English text for a tp7xx_result ("printer busy"); "unknown result" for other values. */
TP7XX_API const char* tp7xx_result_text(int result);

/* Registers callback as the library's log sink, replacing one set before; NULL removes it. Not
   thread-safe (see Logging above). */
TP7XX_API int tp7xx_set_log_callback(tp7xx_log_callback callback, void* context);

/* A print queue. The queue must be known to the spooler with a driver and a port; its port
   decides the route, as for the host calls, and is asked anew by every operation (a printer may
   be plugged in or out between two): a port with a TCP/IP address (on Windows a Standard TCP/IP
   port, whatever its name; on Linux the host of a socket:// device URI) is a network printer at
   that address; a USB port without one (on Windows a port name that contains "USB", on Linux a
   usb:// device URI) is a USB printer, the connected supported printer whose queue name is
   exactly this one; any other port is a network printer without an address
   (TP7XX_ERROR_NOT_FOUND). The open checks that the route leads to a
   printer (TP7XX_ERROR_NOT_FOUND otherwise). The lock is named after the queue. */
TP7XX_API int tp7xx_open_queue(const char* queueName, tp7xx_printer** printer);

/* A network printer. A host name is resolved now, the way a queue's port host is (first IPv4,
   else first IPv6). The lock is named after the address resolved, followed by ":PORT" when the
   port is not 9100. */
TP7XX_API int tp7xx_open_host(const char* address, tp7xx_printer** printer);

/* A USB print interface by its path. The lock is named after the path, with '\' written '/'
   (as the tp7xx tool names it, so both take turns on one printer). On Linux an operation on a
   path that is no printer's device (a regular file, a folder, a FIFO, /dev/null and the other
   memory devices) gives TP7XX_ERROR_CONNECTION at once, nothing written to it. */
TP7XX_API int tp7xx_open_device(const char* devicePath, tp7xx_printer** printer);

/* Releases the handle; NULL is allowed. Always TP7XX_OK; the last error stays as it was. */
TP7XX_API int tp7xx_close(tp7xx_printer* printer);

/* The raw 32-byte status record, whatever the printer is doing. record must hold
   TP7XX_STATUS_LENGTH bytes (recordSize at least that). USB and network printers. */
TP7XX_API int tp7xx_read_status(tp7xx_printer* printer, uint8_t* record, size_t recordSize);

/* The status record, decoded. USB and network printers. A record that cannot be the printer's
   (see TP7XX_ERROR_NOT_A_STATUS_RECORD) is not decoded into *status. */
TP7XX_API int tp7xx_read_status_info(tp7xx_printer* printer, tp7xx_status_info* status);

/* Decodes a status record read before (for example by tp7xx_get_status). recordLength must be
   TP7XX_STATUS_LENGTH; a record that cannot be the printer's gives
   TP7XX_ERROR_NOT_A_STATUS_RECORD. Talks to no printer. */
TP7XX_API int tp7xx_decode_status(const uint8_t* record, size_t recordLength,
                                  tp7xx_status_info* status);

/* USB printers only; TP7XX_ERROR_NOT_READY when the printer is still printing after a pause. */
TP7XX_API int tp7xx_read_firmware_version(tp7xx_printer* printer, tp7xx_firmware_version* version);

/* USB printers only; TP7XX_ERROR_NOT_READY when the printer is still printing after a pause. */
TP7XX_API int tp7xx_read_pbb_configuration(tp7xx_printer* printer,
                                           tp7xx_pbb_configuration* configuration);

/* USB printers only; TP7XX_ERROR_NOT_READY when the printer is not idle, also after a pause. */
TP7XX_API int tp7xx_read_nfc_tag_data(tp7xx_printer* printer, tp7xx_nfc_tag_data* tag);

/* USB printers only. density: 0 to 255 (the printer takes one byte). TP7XX_ERROR_NOT_READY when
   the printer was not idle and nothing was sent; the printer confirms nothing either way. */
TP7XX_API int tp7xx_set_print_density(tp7xx_printer* printer, unsigned int density);

/* Sends length bytes of print data unchanged, then ends the exchange. USB and network printers.
   TP7XX_ERROR_NOT_READY when the printer did not become idle (nothing was sent). data may be
   NULL only with length 0; progress may be NULL. */
TP7XX_API int tp7xx_send_print_data(tp7xx_printer* printer, const uint8_t* data, size_t length,
                                    tp7xx_progress_callback progress, void* context);

/* One firmware block: its 14-byte header carrying value and the block's length, a pause of
   delayMs with the printer held, then the block. Written in whatever state the printer is; the
   printer acknowledges nothing. USB printers only. */
TP7XX_API int tp7xx_write_firmware_data(tp7xx_printer* printer, uint32_t delayMs,
                                        const uint8_t* data, size_t length, uint32_t value,
                                        tp7xx_progress_callback progress, void* context);

/* One block of the PBB module's firmware: tp7xx_write_firmware_data with a pause of 1000 ms. */
TP7XX_API int tp7xx_send_pbb_firmware(tp7xx_printer* printer, const uint8_t* data, size_t length,
                                      uint32_t value, tp7xx_progress_callback progress,
                                      void* context);

/* The 61-byte network configuration record. record must hold
   TP7XX_NETWORK_CONFIGURATION_LENGTH bytes. USB printers only; TP7XX_ERROR_NOT_READY when the
   printer is still printing after a pause. */
TP7XX_API int tp7xx_read_network_configuration(tp7xx_printer* printer, uint8_t* record,
                                               size_t recordSize);

/* Writes a 61-byte network configuration record and confirms it by reading it back, up to 15
   times 2000 ms apart. On TP7XX_OK *result is 0 (written and confirmed by a read-back), 1 (not
   written: the printer was still printing) or 2 (written, but no read-back agreed); on any
   negative result it is -1. A record of another length is refused as an invalid argument.
   readBack may be NULL. USB printers only. */
TP7XX_API int tp7xx_write_network_configuration(tp7xx_printer* printer, const uint8_t* record,
                                                size_t recordLength, int32_t* result,
                                                tp7xx_read_back_callback readBack, void* context);

/* Fleets. A fleet polls the status of many printers at once from one thread: every network
   printer's exchange runs on one event loop (epoll on Linux, WSAPoll on Windows),
   USB printers and the lookups that may block (a queue's route from the spooler, a host name
   from the resolver) on a few threads of the fleet's own. Each exchange keeps the rules of a
   single tp7xx_read_status: the printer access lock (tried without waiting, and again within
   5000 ms while another program holds it; then TP7XX_ERROR_BUSY), the connect bounded by
   10000 ms, the reply complete within 10000 ms of the request, the connection closed before the
   lock is given back. A queue's route is asked at its first poll, after every failed one and
   at least once a minute; an unknown queue or a name that does not resolve is a result
   (TP7XX_ERROR_NOT_FOUND), not an error of the add. A reply that cannot be a status record
   (another server on the port) is TP7XX_ERROR_NOT_A_STATUS_RECORD, as tp7xx_read_status_info
   says.

   At most maxInFlight exchanges are open at once (0: as many as the process's descriptor limit
   leaves room for, up to 4096); a poll that finds no descriptor free waits for one.

   Threads. tp7xx_fleet_poll runs on the calling thread, one call at a time per fleet (a second
   one at the same time gets TP7XX_ERROR_BUSY). tp7xx_fleet_add_* may be called from any thread,
   also while a poll runs (the printer is then polled from the next round on). The callback runs
   on the polling thread and must not call tp7xx_fleet_poll or tp7xx_fleet_destroy. */

typedef struct tp7xx_fleet tp7xx_fleet;

/* One printer's result in a round. */
typedef struct tp7xx_fleet_result {
    uint64_t printer;    /* the id its tp7xx_fleet_add_* gave */
    int result;          /* TP7XX_OK or a negative tp7xx_result */
    const char* message; /* "" for TP7XX_OK, else what happened; valid during the callback */
    /* the status record when result is TP7XX_OK; with TP7XX_ERROR_NOT_A_STATUS_RECORD the 32
       bytes that came, which cannot be the printer's (message says why); else zero */
    uint8_t record[TP7XX_STATUS_LENGTH];
    uint32_t elapsedMs; /* from the round's start to this result */
} tp7xx_fleet_result;

/* Called once per printer per round, in the order the results come. */
typedef void (*tp7xx_fleet_callback)(void* context, const tp7xx_fleet_result* result);

/* A fleet without printers. */
TP7XX_API int tp7xx_fleet_create(size_t maxInFlight, tp7xx_fleet** fleet);

/* Adds a printer; *printer receives its id (1, 2, ...). A queue's port decides its route, as for
   tp7xx_open_queue; a host is "NAME", "IPv4" or "[IPv6]" with an optional ":PORT" (a text that
   is no address gives TP7XX_ERROR_INVALID_ARGUMENT); a device is a USB print interface path. */
TP7XX_API int tp7xx_fleet_add_queue(tp7xx_fleet* fleet, const char* queueName, uint64_t* printer);
TP7XX_API int tp7xx_fleet_add_host(tp7xx_fleet* fleet, const char* address, uint64_t* printer);
TP7XX_API int tp7xx_fleet_add_device(tp7xx_fleet* fleet, const char* devicePath, uint64_t* printer);

/* Polls every printer once, concurrently, and returns when each has its result or timeLimitMs
   has passed; a printer without a result by then gets TP7XX_ERROR_TIMEOUT. TP7XX_OK when the
   round ran, whatever the printers answered: each printer's result goes to the callback. */
TP7XX_API int tp7xx_fleet_poll(tp7xx_fleet* fleet, uint32_t timeLimitMs,
                               tp7xx_fleet_callback callback, void* context);

/* Releases the fleet; NULL is allowed. Waits for USB exchanges still running on its threads
   (each bounded by its own time-outs). Not while a poll runs. Always TP7XX_OK; the last error
   stays as it was. */
TP7XX_API int tp7xx_fleet_destroy(tp7xx_fleet* fleet);

#ifdef __cplusplus
}
#endif

#endif /* TP7XX_H */
