/*
 * Fills one member per listed libcups function from a single macro list, so declarations and
 * lookups cannot drift apart. Get() and LoadError() read the same once-loaded result.
 */
#include "lcl/discovery/cups_library.h"

#include "lcl/discovery/shared_library.h"

namespace quor::lcl {

std::unique_ptr<CupsLibrary> CupsLibrary::Load(const char* fileName, std::wstring& error)
{
    return LoadFunctions<CupsLibrary>(
        fileName, L"CUPS client library",
        L"no CUPS queue can be asked about (Debian's package libcups2 has it)", error,
        [](void* handle, CupsLibrary& library, std::wstring& missing) {
            bool complete = true;
// &= does not short-circuit, so the remaining names are still looked up after one is missing.
#define TP7XX_CUPS_RESOLVE(name) complete &= ResolveFunction(handle, #name, library.name, missing);
            TP7XX_CUPS_FUNCTIONS(TP7XX_CUPS_RESOLVE)
#undef TP7XX_CUPS_RESOLVE
            return complete;
        });
}

const CupsLibrary* CupsLibrary::Get() { return LoadedOnce<CupsLibrary>::Get().library.get(); }

const std::wstring& CupsLibrary::LoadError() { return LoadedOnce<CupsLibrary>::Get().error; }

} // namespace quor::lcl
