#pragma once
// The C entry points' work, inside the core library: the exported functions of the native module
// forward here with the system's USB enumeration, tests call these with their own.
//
// Each call reports an error that is not the library's own (memory exhaustion, a standard
// library error) as a negative TP7XX_NATIVE_* code with a thread-local description, because no
// C++ exception may cross into the host. Errors of the library's own kind never get this far.
#include "common/exception.h"
#include "native/export/tp7xx_native.h"
#include "route/failure.h"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace quor::lcl {
class ISetupApi;
}

namespace quor::native {

std::int32_t GetStatusEntry(const char16_t* printerName, std::int32_t isNetworked,
                            std::int32_t hasRollSwitching, std::uint8_t* record,
                            std::int32_t* recordLength, lcl::ISetupApi* setupApi);
std::int32_t GetEthernetConfigurationEntry(const char16_t* printerName, std::uint8_t* record,
                                           std::int32_t* recordLength, lcl::ISetupApi* setupApi);
std::int32_t SetEthernetConfigurationEntry(const char16_t* printerName,
                                           const std::uint8_t* configuration,
                                           std::int32_t configurationLength, std::int32_t* result,
                                           lcl::ISetupApi* setupApi);

// Hands a record to the host only when it is exactly fullLength bytes (the 32-byte status or
// the 61-byte configuration record); any other length is a fault of ours, never a reply, and
// hands over the empty result with a warning, so a host never sees a short or a long record and
// the caller's buffer of fullLength bytes is never overrun.
void CopyFullRecord(const char* entryPoint, const std::vector<std::uint8_t>& source,
                    std::size_t fullLength, std::uint8_t* record, std::int32_t* recordLength);

// The calling thread's description of its last negative code; empty after a call that ended
// with 0.
const char16_t* LastEntryErrorMessage();

// Why the calling thread's last call gave its empty result, -1, 1 or 2: the C API's result code
// in *code (when code is not null) and the text; 0 and "" after a record or 0.
const char16_t* LastHostFailure(std::int32_t* code);
// Keeps a call's reason for the calling thread; never throws (a text that cannot be stored is
// left empty, the code stays).
void SetHostFailure(const Failure& failure) noexcept;

// A caller's broken pointer, found before any work is done.
class EntryArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Records a description for the calling thread; never throws (a description that cannot be
// stored is left empty).
void SetEntryError(const char* entryPoint, const char* description) noexcept;
void SetEntryError(const char* entryPoint, const std::wstring& description) noexcept;
void ClearEntryError() noexcept;

// Runs one entry point's work and turns what escapes it into a code.
template <class Work>
std::int32_t RunEntryPoint(const char* entryPoint, Work&& work) noexcept
{
    ClearEntryError();
    SetHostFailure(Failure{});
    try {
        work();
        return TP7XX_NATIVE_OK;
    } catch (const EntryArgumentError& error) {
        SetEntryError(entryPoint, error.what());
        return TP7XX_NATIVE_INVALID_ARGUMENT;
    } catch (const std::bad_alloc& error) {
        SetEntryError(entryPoint, error.what());
        return TP7XX_NATIVE_OUT_OF_MEMORY;
    } catch (const std::exception& error) {
        SetEntryError(entryPoint, error.what());
        return TP7XX_NATIVE_ERROR;
    } catch (const common::Exception& error) {
        // The Printer operations catch these; one that got here anyway keeps its own text.
        SetEntryError(entryPoint, error.Message());
        return TP7XX_NATIVE_ERROR;
    } catch (...) {
        SetEntryError(entryPoint, "unknown error");
        return TP7XX_NATIVE_ERROR;
    }
}

} // namespace quor::native
