// The exported C entry points of the native module: each forwards to the core with the system's
// USB enumeration.
#include "native/export/tp7xx_native.h"

#include "native/entry_points.h"
#include "native/host_log.h"

extern "C" {

// The name is char16_t, not wchar_t, because wchar_t is 32 bits wide on most systems other than
// Windows. The flags are int32_t to keep C++ bool out of the C interface.
TP7XX_NATIVE_API int32_t tp7xx_get_status(const char16_t* printerName, int32_t isNetworked,
                                          int32_t hasRollSwitching, uint8_t* record,
                                          int32_t* recordLength)
{
    // The null last argument is the USB enumeration to use: null means the system's own.
    return quor::native::GetStatusEntry(printerName, isNetworked, hasRollSwitching, record,
                                        recordLength, nullptr);
}

TP7XX_NATIVE_API int32_t tp7xx_get_ethernet_configuration(const char16_t* printerName,
                                                          uint8_t* record, int32_t* recordLength)
{
    return quor::native::GetEthernetConfigurationEntry(printerName, record, recordLength, nullptr);
}

// Pointers and length are passed on exactly as given, so any check on them belongs in the entry
// function.
TP7XX_NATIVE_API int32_t tp7xx_set_ethernet_configuration(const char16_t* printerName,
                                                          const uint8_t* configuration,
                                                          int32_t configurationLength,
                                                          int32_t* result)
{
    return quor::native::SetEthernetConfigurationEntry(printerName, configuration,
                                                       configurationLength, result, nullptr);
}

TP7XX_NATIVE_API const char16_t* tp7xx_native_error_message(void)
{
    return quor::native::LastEntryErrorMessage();
}

TP7XX_NATIVE_API const char16_t* tp7xx_native_last_failure(int32_t* code)
{
    return quor::native::LastHostFailure(code);
}

// Returns TP7XX_NATIVE_OK for whatever callback it gets, null included, as setting one reports no
// failure here.
TP7XX_NATIVE_API int32_t tp7xx_native_set_log_callback(tp7xx_native_log_callback callback)
{
    quor::native::SetHostLogCallback(callback);
    return TP7XX_NATIVE_OK;
}

} // extern "C"
