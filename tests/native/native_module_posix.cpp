/*
 * Loads a module with dlopen, looks up its symbols and closes it on destruction.
 */
#include "native/native_module.h"

#include <dlfcn.h>

namespace tp7xx::test {

NativeModule::NativeModule(const std::string& path)
{
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
    }
}

NativeModule::~NativeModule()
{
    if (module != nullptr) {
        dlclose(module);
    }
}

void* NativeModule::FindSymbol(const char* name) const { return dlsym(module, name); }

} // namespace tp7xx::test
