// A stand-in for the native module with the same C entry points, for the gateway's tests under
// mono: it answers by the printer name, either with a known record or with an error that is not
// the library's own, raised inside the same entry-point guard the real module uses.
#include "native/export/tp7xx_native.h"

#include "common/unicode.h"
#include "native/entry_points.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {

std::wstring NameOf(const char16_t* printerName)
{
    return printerName != nullptr ? quor::common::Utf16ToWide(printerName) : L"(null)";
}

void Fill(uint8_t* record, int32_t length, int32_t* recordLength)
{
    for (int32_t i = 0; i < length; ++i) {
        record[i] = static_cast<uint8_t>(i + 1);
    }
    *recordLength = length;
}

[[noreturn]] void Fail(const std::wstring& name)
{
    if (name == L"out of memory") {
        throw std::bad_alloc();
    }
    throw std::out_of_range("injected failure for " + quor::common::WideToUtf8(name));
}

} // namespace

extern "C" {

TP7XX_NATIVE_API int32_t tp7xx_get_status(const char16_t* printerName, int32_t isNetworked,
                                          int32_t hasRollSwitching, uint8_t* record,
                                          int32_t* recordLength)
{
    return quor::native::RunEntryPoint("tp7xx_get_status", [&] {
        const std::wstring name = NameOf(printerName);
        if (name != L"record") {
            Fail(name);
        }
        Fill(record, TP7XX_STATUS_RECORD_LENGTH, recordLength);
        record[0] = static_cast<uint8_t>(isNetworked);
        record[1] = static_cast<uint8_t>(hasRollSwitching);
    });
}

TP7XX_NATIVE_API int32_t tp7xx_get_ethernet_configuration(const char16_t* printerName,
                                                          uint8_t* record, int32_t* recordLength)
{
    return quor::native::RunEntryPoint("tp7xx_get_ethernet_configuration", [&] {
        const std::wstring name = NameOf(printerName);
        if (name != L"record") {
            Fail(name);
        }
        Fill(record, TP7XX_ETHERNET_CONFIGURATION_LENGTH, recordLength);
    });
}

// "echo" answers with the sum of the bytes received, so the test sees they all arrived.
TP7XX_NATIVE_API int32_t tp7xx_set_ethernet_configuration(const char16_t* printerName,
                                                          const uint8_t* configuration,
                                                          int32_t configurationLength,
                                                          int32_t* result)
{
    return quor::native::RunEntryPoint("tp7xx_set_ethernet_configuration", [&] {
        const std::wstring name = NameOf(printerName);
        if (name != L"echo") {
            Fail(name);
        }
        int32_t sum = 0;
        for (int32_t i = 0; i < configurationLength; ++i) {
            sum += configuration[i];
        }
        *result = sum;
    });
}

TP7XX_NATIVE_API const char16_t* tp7xx_native_error_message(void)
{
    return quor::native::LastEntryErrorMessage();
}

TP7XX_NATIVE_API const char16_t* tp7xx_native_last_failure(int32_t* code)
{
    return quor::native::LastHostFailure(code);
}

TP7XX_NATIVE_API int32_t tp7xx_native_set_log_callback(tp7xx_native_log_callback /*callback*/)
{
    return TP7XX_NATIVE_OK;
}

} // extern "C"
