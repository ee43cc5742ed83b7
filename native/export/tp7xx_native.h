/* The C entry points of the TP7xx communication library, the contract between the native module
   and the managed gateway (or any other host that loads it).

   Each function returns 0 when the call completed; its result is then in the out-parameters.
   A negative TP7XX_NATIVE_* code means that an error which is not the library's own (out of
   memory, a standard-library error) left the native code; tp7xx_native_error_message() then
   describes it. Errors of the library's own kind never show here: they end as the empty record
   (recordLength 0) or the result -1, as the three operations define.

   printerName is a NUL-terminated UTF-16 string on every platform; null is taken as the empty
   name. Every call runs on the calling thread and keeps no state between calls. */
#ifndef TP7XX_NATIVE_H
#define TP7XX_NATIVE_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

#if defined(_WIN32)
#if defined(TP7XX_NATIVE_BUILDING)
#define TP7XX_NATIVE_API __declspec(dllexport)
#else
#define TP7XX_NATIVE_API __declspec(dllimport)
#endif
#else
#define TP7XX_NATIVE_API __attribute__((visibility("default")))
#endif

#define TP7XX_NATIVE_OK 0
/* Memory ran out; the managed gateway raises OutOfMemoryException. */
#define TP7XX_NATIVE_OUT_OF_MEMORY (-1)
/* Any other error that is not the library's own; the gateway raises SEHException. */
#define TP7XX_NATIVE_ERROR (-2)
/* A required out-parameter was null, or a configuration pointer was null with a length. */
#define TP7XX_NATIVE_INVALID_ARGUMENT (-3)

#define TP7XX_STATUS_RECORD_LENGTH 32
#define TP7XX_ETHERNET_CONFIGURATION_LENGTH 61

#ifdef __cplusplus
extern "C" {
#endif

/* record: room for TP7XX_STATUS_RECORD_LENGTH bytes; recordLength: 32, or 0 for the empty
   result. hasRollSwitching is accepted and has no effect. */
TP7XX_NATIVE_API int32_t tp7xx_get_status(const char16_t* printerName, int32_t isNetworked,
                                          int32_t hasRollSwitching, uint8_t* record,
                                          int32_t* recordLength);

/* record: room for TP7XX_ETHERNET_CONFIGURATION_LENGTH bytes; recordLength: 61 or 0. */
TP7XX_NATIVE_API int32_t tp7xx_get_ethernet_configuration(const char16_t* printerName,
                                                          uint8_t* record, int32_t* recordLength);

/* configuration may be null only with configurationLength 0. result: 0 written and confirmed,
   1 not written, 2 written but never confirmed, -1 no USB printer for the queue or an error of
   the library's own kind. */
TP7XX_NATIVE_API int32_t tp7xx_set_ethernet_configuration(const char16_t* printerName,
                                                          const uint8_t* configuration,
                                                          int32_t configurationLength,
                                                          int32_t* result);

/* The description of the calling thread's last negative code; empty after a call that
   returned 0. Valid until the thread's next call into this library. */
TP7XX_NATIVE_API const char16_t* tp7xx_native_error_message(void);

/* Why the calling thread's last call of the three above gave the empty record or -1 (or 1 or
   2: which of their reasons it was): a tp7xx_result code of tp7xx.h in *code
   (TP7XX_ERROR_NOT_FOUND for an unknown queue or an absent USB printer, TP7XX_ERROR_CONNECTION
   for a refused connection, TP7XX_ERROR_BUSY, TP7XX_ERROR_TIMEOUT, ...) and the reason in words,
   UTF-16. *code is 0 and the text empty after a call that gave its record or 0, and after one
   that returned a negative TP7XX_NATIVE_* code. code may be null. The three calls' results are
   the same whether this is asked or not. Valid until the thread's next call into this
   library. */
TP7XX_NATIVE_API const char16_t* tp7xx_native_last_failure(int32_t* code);

#define TP7XX_NATIVE_LOG_ERROR 0
#define TP7XX_NATIVE_LOG_WARNING 1
#define TP7XX_NATIVE_LOG_INFORMATION 2

/* One of the library's log lines, NUL-terminated UTF-16, valid only during the call; level is
   one of TP7XX_NATIVE_LOG_*. Called on the thread inside the library that logs, also on several
   at once; it must not call back into the library. */
typedef void (*tp7xx_native_log_callback)(int32_t level, const char16_t* line);

/* Hands every log line of the library to callback from now on (an error line for every error
   the library raises, warnings for what it survives); NULL stops it. The library's list of
   sinks is not locked: set the callback before the first call from any other thread and remove
   it after the last. Always 0. */
TP7XX_NATIVE_API int32_t tp7xx_native_set_log_callback(tp7xx_native_log_callback callback);

#ifdef __cplusplus
}
#endif

#endif /* TP7XX_NATIVE_H */
