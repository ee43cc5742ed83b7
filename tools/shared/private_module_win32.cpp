// Debian has no MinGW build of yaml-cpp, libcrypt or OpenSSL, so the Windows build has none of
// the modules: what needs one is refused with the reason, never done without it.
#include "tools/shared/private_module.h"

namespace tp7xx::cli {

const void* LoadModuleEntry(const char*, const char*, const std::string& purpose)
{
    throw ModuleError("this Windows build of tp7xx has no " + purpose +
                      ": Debian has no Windows build of the library it needs; run what needs it "
                      "on Linux");
}

} // namespace tp7xx::cli
