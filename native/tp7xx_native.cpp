// The exported C entry points of the native module: each forwards to the core with the system's
// USB enumeration.
#include "native/export/tp7xx_native.h"

#include "native/entry_points.h"

extern "C" {

TP7XX_NATIVE_API int32_t tp7xx_get_status(const char16_t* printerName, int32_t isNetworked,
                                          int32_t hasRollSwitching, uint8_t* record,
                                          int32_t* recordLength)
{
    return quor::native::GetStatusEntry(printerName, isNetworked, hasRollSwitching, record,
                                        recordLength, nullptr);
}

TP7XX_NATIVE_API int32_t tp7xx_get_ethernet_configuration(const char16_t* printerName,
                                                          uint8_t* record, int32_t* recordLength)
{
    return quor::native::GetEthernetConfigurationEntry(printerName, record, recordLength, nullptr);
}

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

} // extern "C"
