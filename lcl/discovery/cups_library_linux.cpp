#include "lcl/discovery/cups_library.h"

#include "common/unicode.h"

#include <dlfcn.h>

#include <cstring>

namespace quor::lcl {
namespace {

std::wstring Wide(const char* text)
{
    return text != nullptr ? common::Utf8ToWide(text, std::strlen(text)) : std::wstring();
}

std::wstring CannotLoad(const char* fileName, const std::wstring& reason)
{
    return L"the CUPS client library " + Wide(fileName) + L" cannot be loaded (" + reason +
           L"); without it no CUPS queue can be asked about (Debian's package libcups2 has it)";
}

template <class Function>
bool Resolve(void* handle, const char* name, Function& function, std::wstring& missing)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr && missing.empty()) {
        missing = Wide(name);
    }
    return function != nullptr;
}

struct Loaded {
    std::unique_ptr<CupsLibrary> library;
    std::wstring error;
};

Loaded LoadProcessLibrary()
{
    Loaded loaded;
    loaded.library = CupsLibrary::Load(CupsLibrary::SharedObject, loaded.error);
    return loaded;
}

// Made exactly once, by whichever thread asks first; the others wait for it.
const Loaded& ProcessLibrary()
{
    static const Loaded loaded = LoadProcessLibrary();
    return loaded;
}

} // namespace

std::unique_ptr<CupsLibrary> CupsLibrary::Load(const char* fileName, std::wstring& error)
{
    // Local: libcups' symbols (and those of GnuTLS and the rest behind it) stay out of the
    // process's global scope, where they could bind a host's own libraries of the same names.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = CannotLoad(fileName, reason != nullptr ? Wide(reason) : L"not found");
        return nullptr;
    }
    auto library = std::make_unique<CupsLibrary>();
    std::wstring missing;
    bool complete = true;
#define TP7XX_CUPS_RESOLVE(name) complete &= Resolve(handle, #name, library->name, missing);
    TP7XX_CUPS_FUNCTIONS(TP7XX_CUPS_RESOLVE)
#undef TP7XX_CUPS_RESOLVE
    if (!complete) {
        // The handle is not closed: a library once loaded may have started what it cannot stop.
        error = CannotLoad(fileName, L"it has no function " + missing);
        return nullptr;
    }
    error.clear();
    return library;
}

const CupsLibrary* CupsLibrary::Get() { return ProcessLibrary().library.get(); }

const std::wstring& CupsLibrary::LoadError() { return ProcessLibrary().error; }

} // namespace quor::lcl
