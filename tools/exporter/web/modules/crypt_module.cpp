// The password hash module: the system's libcrypt (Debian's libxcrypt), whose crypt_rn checks
// bcrypt hashes ($2b$, $2y$, $2a$) as htpasswd -B and the ecosystem's tools write them.
#include "tools/exporter/web/module_api.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace tp7xx::exporter::web {
namespace {

class Libcrypt final : public CryptModule {
public:
    bool Supported(const std::string& hash, std::string& why) const override
    {
        switch (crypt_checksalt(hash.c_str())) {
        case CRYPT_SALT_OK:
        case CRYPT_SALT_TOO_CHEAP:
        case CRYPT_SALT_METHOD_LEGACY:
            return true;
        case CRYPT_SALT_METHOD_DISABLED:
            why = "this system's libcrypt has that hash method turned off";
            return false;
        default:
            why = "libcrypt reads no hash there";
            return false;
        }
    }

    std::string Hash(const std::string& password, const std::string& setting) const override
    {
        // struct crypt_data is large (32 KiB): not for a worker thread's stack. crypt_rn rather
        // than crypt_r: the sanitizers' interceptor of crypt_r has no libcrypt to call on when
        // libcrypt comes with a module after the start.
        const auto data = std::make_unique<crypt_data>();
        std::memset(data.get(), 0, sizeof *data);
        const char* hash =
            crypt_rn(password.c_str(), setting.c_str(), data.get(), static_cast<int>(sizeof *data));
        // A failed call gives null (or, from older versions, a text starting with '*').
        if (hash == nullptr || hash[0] == '*') {
            return {};
        }
        return hash;
    }

    std::string FastSetting() const override
    {
        char setting[CRYPT_GENSALT_OUTPUT_SIZE];
        // Random bytes from the system; SHA-256 crypt at its fewest rounds.
        if (crypt_gensalt_rn("$5$", 1000, nullptr, 0, setting, sizeof setting) == nullptr) {
            return {};
        }
        return setting;
    }
};

} // namespace
} // namespace tp7xx::exporter::web

extern "C" __attribute__((visibility("default"))) const tp7xx::exporter::web::CryptModule*
tp7xx_exporter_crypt_module_1()
{
    static const tp7xx::exporter::web::Libcrypt module;
    return &module;
}
