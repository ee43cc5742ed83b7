#include "lcl/discovery/shared_library.h"

#include "common/unicode.h"

#include <dlfcn.h>

#include <cstring>

namespace quor::lcl {

void* OpenSharedLibrary(const char* fileName, std::wstring& reason)
{
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror's text is the calling thread's own.
        const char* text = dlerror();
        reason = text != nullptr ? common::Utf8ToWide(text, std::strlen(text)) : L"not found";
    }
    return library;
}

std::wstring CannotLoadText(const wchar_t* what, const char* fileName, const std::wstring& reason,
                            const wchar_t* consequence)
{
    return L"the " + std::wstring(what) + L" " +
           common::Utf8ToWide(fileName, std::strlen(fileName)) + L" cannot be loaded (" + reason +
           L"); without it " + consequence;
}

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

} // namespace quor::lcl
