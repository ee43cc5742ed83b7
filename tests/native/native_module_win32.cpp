/*
 * Loads a module with LoadLibraryW, looks up its exports and frees it on destruction; a failed
 * load leaves the handle null and the reason in error.
 */
#include "native/native_module.h"

#include "common/unicode.h"

#include <windows.h>

#include <algorithm>

namespace tp7xx::test {

NativeModule::NativeModule(const std::string& path)
{
    // The build's path as Wine sees the Linux file system.
    std::wstring windowsPath = L"Z:" + quor::common::Utf8ToWide(path.data(), path.size());
    // For example, /build/module.dll has become Z:/build/module.dll and now turns into
    // Z:\build\module.dll.
    std::replace(windowsPath.begin(), windowsPath.end(), L'/', L'\\');
    module = LoadLibraryW(windowsPath.c_str());
    if (module == nullptr) {
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    }
}

NativeModule::~NativeModule()
{
    if (module != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module));
    }
}

void* NativeModule::FindSymbol(const char* name) const
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace tp7xx::test
