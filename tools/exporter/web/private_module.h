#pragma once
// Loads one of the exporter's private modules (module_api.h) on first use. A module stays loaded
// for the rest of the process, as a library linked at start does: the objects it hands out live
// in it, and so may the TLS sessions of connections still open.
#include <stdexcept>
#include <string>

namespace tp7xx::exporter::web {

class ModuleError : public std::runtime_error {
public:
    explicit ModuleError(const std::string& message) : std::runtime_error(message) {}
};

// The object the module's entry function hands out. Raises ModuleError with the reason when the
// module cannot be loaded (not installed, a library it needs missing) or this build has none;
// `purpose` says what it was wanted for ("TLS (tls_server_config)").
const void* LoadModuleEntry(const char* file, const char* entry, const std::string& purpose);

template <typename Interface>
const Interface& LoadModule(const char* file, const char* entry, const std::string& purpose)
{
    return *static_cast<const Interface*>(LoadModuleEntry(file, entry, purpose));
}

} // namespace tp7xx::exporter::web
