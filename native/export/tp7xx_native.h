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

#ifdef __cplusplus
}
#endif

#endif /* TP7XX_NATIVE_H */
