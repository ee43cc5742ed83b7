// Debian has no MinGW build of yaml-cpp, libcrypt or OpenSSL, so the Windows build has none of
// the modules: a web configuration is refused with the reason, never served without what it asks.
#include "tools/exporter/web/private_module.h"

namespace tp7xx::exporter::web {

const void* LoadModuleEntry(const char*, const char*, const std::string& purpose)
{
    throw ModuleError("this Windows build of tp7xx has no " + purpose +
                      ": Debian has no Windows build of the library it needs; run an exporter "
                      "that needs it on Linux");
}

} // namespace tp7xx::exporter::web
