#pragma once
// The tools' private modules: the libraries only some configurations need (yaml-cpp for a YAML
// file, libcrypt for bcrypt hashes, OpenSSL for TLS) are loaded only when one asks for them, so
// that `tp7xx status`, `tp7xx --version` and an exporter without such a file map none of them.
// Each module is built from this tree with the same compiler, shipped in the tools' private
// folder, and exports one C function that hands out one object of its interface (never freed:
// it lives as long as the module, which stays loaded for the rest of the process, as a library
// linked at start does; the TLS sessions of connections still open live in it). No exception
// crosses the boundary: failures come back as texts.
#include <stdexcept>
#include <string>

namespace tp7xx::cli {

class ModuleError : public std::runtime_error {
public:
    explicit ModuleError(const std::string& message) : std::runtime_error(message) {}
};

// The object the module's entry function hands out, the module loaded on first use. Raises
// ModuleError with the reason when the module cannot be loaded (not installed, a library it
// needs missing) or this build has none; `purpose` says what it was wanted for ("TLS
// (tls_server_config)"). Safe from any thread.
const void* LoadModuleEntry(const char* file, const char* entry, const std::string& purpose);

template <typename Interface>
const Interface& LoadModule(const char* file, const char* entry, const std::string& purpose)
{
    return *static_cast<const Interface*>(LoadModuleEntry(file, entry, purpose));
}

} // namespace tp7xx::cli
