#pragma once
// A system library loaded by its SONAME when a route first needs it, instead of linked to every
// program that links this library. Linux only: cups_library.h and udev_library.h are its users.
//
// A library once loaded stays loaded for the life of the process: libraries such as libcups
// keep state (threads' settings, GnuTLS) that must outlive their callers.
#include <memory>
#include <string>

namespace quor::lcl {

// Loads the library with its own symbols kept local: they stay out of the process's global
// scope, where they could bind a host's own libraries of the same names. Null, with the
// loader's reason in `reason`, when it cannot be loaded.
void* OpenSharedLibrary(const char* fileName, std::wstring& reason);

// The address of the function `name` in the library; null when it has none.
void* SharedLibrarySymbol(void* library, const char* name);

// Sets `function` to the library's function `name` (its type from the system's header); when it
// is missing, names it in `missing` unless an earlier one is named there already.
template <class Function>
bool ResolveFunction(void* library, const char* name, Function& function, std::wstring& missing)
{
    function = reinterpret_cast<Function>(SharedLibrarySymbol(library, name));
    if (function == nullptr && missing.empty()) {
        missing.assign(name, name + std::char_traits<char>::length(name));
    }
    return function != nullptr;
}

// A failure to load: "the WHAT FILE cannot be loaded (REASON); without it CONSEQUENCE".
std::wstring CannotLoadText(const wchar_t* what, const char* fileName, const std::wstring& reason,
                            const wchar_t* consequence);

// Loads the library and has `resolve(handle, library, missing)` set each function member of a
// new Library through ResolveFunction; null, with `error` worded by CannotLoadText, when the
// library cannot be loaded or lacks a function.
template <class Library, class Resolve>
std::unique_ptr<Library> LoadFunctions(const char* fileName, const wchar_t* what,
                                       const wchar_t* consequence, std::wstring& error,
                                       Resolve resolve)
{
    std::wstring reason;
    void* handle = OpenSharedLibrary(fileName, reason);
    if (handle == nullptr) {
        error = CannotLoadText(what, fileName, reason, consequence);
        return nullptr;
    }
    auto library = std::make_unique<Library>();
    std::wstring missing;
    if (!resolve(handle, *library, missing)) {
        error = CannotLoadText(what, fileName, L"it has no function " + missing, consequence);
        return nullptr;
    }
    error.clear();
    return library;
}

// The process's one copy of a library's functions: Library::Load(Library::SharedObject, error),
// made by the first call from any thread (the others wait for it) and kept; a library that
// could not be loaded is not tried again, and its error stays.
template <class Library>
struct LoadedOnce {
    std::unique_ptr<Library> library;
    std::wstring error;

    static const LoadedOnce& Get()
    {
        static const LoadedOnce loaded = Make();
        return loaded;
    }

private:
    static LoadedOnce Make()
    {
        LoadedOnce loaded;
        loaded.library = Library::Load(Library::SharedObject, loaded.error);
        return loaded;
    }
};

} // namespace quor::lcl
