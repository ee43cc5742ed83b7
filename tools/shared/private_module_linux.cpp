// The modules live in the package's private folder (/usr/lib/<triplet>/tp7xx-tools), found from
// the program's own folder as the build compiled it in (TP7XX_MODULES_FROM_BIN, from bin/), and
// opened by their full path: no search of LD_LIBRARY_PATH or the system's folders can put
// another file in their place.
#include "tools/shared/private_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <map>
#include <mutex>

namespace tp7xx::cli {
namespace {

std::string ModuleFolder()
{
    char program[PATH_MAX];
    if (realpath("/proc/self/exe", program) == nullptr) {
        return {};
    }
    std::string folder(program);
    folder.erase(folder.rfind('/') + 1);
    return folder + TP7XX_MODULES_FROM_BIN;
}

} // namespace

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
    const std::string path = ModuleFolder() + "/" + file;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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

} // namespace tp7xx::cli
