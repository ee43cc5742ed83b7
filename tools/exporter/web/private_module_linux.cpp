// The modules live in the package's private folder (/usr/lib/<triplet>/tp7xx-tools); the
// programs' RUNPATH names it ($ORIGIN-relative when installed, the build tree's folder in a
// build), and dlopen looks there for a bare file name.
#include "tools/exporter/web/private_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace tp7xx::exporter::web {

const void* LoadModuleEntry(const char* file, const char* entry, const std::string& purpose)
{
    static std::mutex guard;
    static std::map<std::string, const void*> loaded;
    const std::lock_guard<std::mutex> lock(guard);
    const auto found = loaded.find(file);
    if (found != loaded.end()) {
        return found->second;
    }
    const std::string refused = "the exporter's module " + std::string(file) + " for " + purpose;
    void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        throw ModuleError(refused + " cannot be loaded: " + (why != nullptr ? why : "no reason"));
    }
    using Entry = const void* (*)();
    const auto function = reinterpret_cast<Entry>(dlsym(module, entry));
    const void* object = function != nullptr ? function() : nullptr;
    if (object == nullptr) {
        dlclose(module);
        throw ModuleError(refused + " is not the one this tp7xx was built with (no " +
                          std::string(entry) + ")");
    }
    loaded.emplace(file, object);
    return object;
}

} // namespace tp7xx::exporter::web
