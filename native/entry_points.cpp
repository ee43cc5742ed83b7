/*
 * Runs three printer operations for a host that cannot take C++ exceptions: reading the status,
 * and reading and writing the Ethernet configuration. Each checks its output pointers, sets the
 * empty result, calls NativePrinterCommunication and keeps the reason that call gives, all inside
 * RunEntryPoint, which first clears what the previous call left. Errors and reasons are kept per
 * thread, so the host must ask for them on the calling thread before its next call.
 */
#include "native/entry_points.h"

#include "common/log.h"
#include "common/unicode.h"
#include "native/c_result.h"
#include "native/native_printer_communication.h"

#include <cstring>
#include <vector>

namespace quor::native {
namespace {

// The pointers given to the host lead into these strings, so they are good only until the same
// thread's next entry call.
thread_local std::u16string lastErrorMessage;
thread_local std::int32_t lastFailureCode = 0;
thread_local std::u16string lastFailureText;

void RequireOutput(const void* pointer, const char* name)
{
    if (pointer == nullptr) {
        throw EntryArgumentError(std::string(name) + " is null");
    }
}

// The host's UTF-16 name in the library's wide form; a null name stays null, and the native
// entry functions take it as the empty one.
class WideName {
public:
    // isNull must stay declared before text, whose initialiser reads it; that keeps a null name
    // from being converted.
    explicit WideName(const char16_t* printerName)
        : isNull(printerName == nullptr),
          text(isNull ? std::wstring() : common::Utf16ToWide(printerName))
    {
    }
    const wchar_t* Get() const { return isNull ? nullptr : text.c_str(); }

private:
    bool isNull;
    std::wstring text;
};

std::wstring Widen(const char* text) { return common::Utf8ToWide(text, std::strlen(text)); }

// Zero is handled before the pointer is looked at, so null with length 0 gives an empty record,
// while null with length 61 is refused.
std::vector<std::uint8_t> CopyConfiguration(const std::uint8_t* configuration,
                                            std::int32_t configurationLength)
{
    if (configurationLength < 0) {
        throw EntryArgumentError("configurationLength is negative");
    }
    if (configurationLength == 0) {
        return {};
    }
    RequireOutput(configuration, "configuration");
    return std::vector<std::uint8_t>(configuration, configuration + configurationLength);
}

} // namespace

std::int32_t GetStatusEntry(const char16_t* printerName, std::int32_t isNetworked,
                            std::int32_t hasRollSwitching, std::uint8_t* record,
                            std::int32_t* recordLength, lcl::ISetupApi* setupApi)
{
    return RunEntryPoint("tp7xx_get_status", [&] {
        RequireOutput(record, "record");
        RequireOutput(recordLength, "recordLength");
        *recordLength = 0;
        const WideName name(printerName);
        Failure why;
        const auto status = NativePrinterCommunication::GetStatus(
            name.Get(), isNetworked != 0, hasRollSwitching != 0, setupApi, &why);
        // The reason is stored before the record is handed over. An empty status still ends with
        // code 0 and *recordLength 0, and the host learns why from LastHostFailure.
        SetHostFailure(why);
        CopyFullRecord("tp7xx_get_status", status, TP7XX_STATUS_RECORD_LENGTH, record,
                       recordLength);
    });
}

std::int32_t GetEthernetConfigurationEntry(const char16_t* printerName, std::uint8_t* record,
                                           std::int32_t* recordLength, lcl::ISetupApi* setupApi)
{
    return RunEntryPoint("tp7xx_get_ethernet_configuration", [&] {
        RequireOutput(record, "record");
        RequireOutput(recordLength, "recordLength");
        *recordLength = 0;
        const WideName name(printerName);
        Failure why;
        const auto configuration =
            NativePrinterCommunication::GetEthernetConfiguration(name.Get(), setupApi, &why);
        SetHostFailure(why);
        CopyFullRecord("tp7xx_get_ethernet_configuration", configuration,
                       TP7XX_ETHERNET_CONFIGURATION_LENGTH, record, recordLength);
    });
}

std::int32_t SetEthernetConfigurationEntry(const char16_t* printerName,
                                           const std::uint8_t* configuration,
                                           std::int32_t configurationLength, std::int32_t* result,
                                           lcl::ISetupApi* setupApi)
{
    return RunEntryPoint("tp7xx_set_ethernet_configuration", [&] {
        RequireOutput(result, "result");
        *result = -1;
        // A length or pointer refused here leaves *result at -1. The operation gets a copy of its
        // own, which is moved into it below.
        auto record = CopyConfiguration(configuration, configurationLength);
        const WideName name(printerName);
        Failure why;
        *result = NativePrinterCommunication::SetEthernetConfiguration(
            name.Get(), std::move(record), setupApi, {}, &why);
        SetHostFailure(why);
    });
}

void CopyFullRecord(const char* entryPoint, const std::vector<std::uint8_t>& source,
                    std::size_t fullLength, std::uint8_t* record, std::int32_t* recordLength)
{
    *recordLength = 0;
    if (source.empty()) {
        return;
    }
    // With a full length of 32, a record of 31 bytes is logged and the host gets length 0, its
    // buffer untouched.
    if (source.size() != fullLength) {
        // The casts are needed because %d takes an int, and std::size_t may be wider.
        common::Log::LogWarning(L"%s: a record of %d bytes is not the %d-byte record; the empty "
                                L"result is handed over",
                                Widen(entryPoint).c_str(), static_cast<int>(source.size()),
                                static_cast<int>(fullLength));
        return;
    }
    std::memcpy(record, source.data(), fullLength);
    *recordLength = static_cast<std::int32_t>(fullLength);
}

const char16_t* LastEntryErrorMessage() { return lastErrorMessage.c_str(); }

void SetEntryError(const char* entryPoint, const std::wstring& description) noexcept
{
    try {
        lastErrorMessage = common::WideToUtf16(Widen(entryPoint) + L": " + description);
    } catch (...) {
        // Out of memory for the text as well: the code alone has to do.
        lastErrorMessage.clear();
    }
}

void SetEntryError(const char* entryPoint, const char* description) noexcept
{
    // Widen can run out of memory before the other overload is entered, so this one needs its own
    // try: an exception leaving a noexcept function ends the process.
    try {
        SetEntryError(entryPoint, Widen(description));
    } catch (...) {
        lastErrorMessage.clear();
    }
}

void ClearEntryError() noexcept { lastErrorMessage.clear(); }

const char16_t* LastHostFailure(std::int32_t* code)
{
    if (code != nullptr) {
        *code = lastFailureCode;
    }
    return lastFailureText.c_str();
}

void SetHostFailure(const Failure& failure) noexcept
{
    // The code is stored outside the try, ahead of the text, so it survives when the text cannot
    // be kept.
    lastFailureCode = CResult(failure.code);
    try {
        lastFailureText =
            common::WideToUtf16(common::Utf8ToWide(failure.message.data(), failure.message.size()));
    } catch (...) {
        lastFailureText.clear();
    }
}

} // namespace quor::native
