/*
 * Builds the server's TLS context and password check from the web configuration. Load has the
 * whole file checked before it loads a module, and loads only the modules the settings call for,
 * so a configuration without TLS or users needs neither. Its own refusals and module errors come
 * out as WebConfigError.
 */
#include "tools/exporter/web/web_security.h"

#include "tools/shared/private_module.h"
#include "tools/exporter/web/web_config.h"

namespace tp7xx::exporter::web {

std::shared_ptr<const WebSecurity> WebSecurity::Load(const std::string& path)
{
    const WebConfig config = ReadWebConfig(path);
    auto security = std::make_shared<WebSecurity>();
    try {
        if (config.tls) {
            const auto& module = cli::LoadModule<TlsModule>(TlsModuleFile, TlsModuleEntry,
                                                            "TLS (OpenSSL) for tls_server_config");
            std::string error;
            security->tls = module.MakeContext(*config.tls, error);
            // A null context is how MakeContext reports failure, with the reason in error; the
            // section's line is added here.
            if (!security->tls) {
                throw WebConfigError(path + ":" + std::to_string(config.tlsLine) +
                                     ": tls_server_config: " + error);
            }
        }
        if (!config.users.empty()) {
            const auto& module = cli::LoadModule<CryptModule>(
                CryptModuleFile, CryptModuleEntry, "bcrypt (libcrypt) for basic_auth_users");
            security->auth = std::make_unique<BasicAuth>(module, config.users, path);
            security->users = config.users.size();
        }
    } catch (const cli::ModuleError& error) {
        throw WebConfigError(path + ": " + error.what());
    }
    return security;
}

std::string WebSecurity::Summary() const
{
    // With TLS and one user this gives "TLS, basic authentication (1 user)".
    std::string summary = tls ? "TLS" : "plain HTTP";
    if (auth) {
        summary += ", basic authentication (" + std::to_string(users) +
                   (users == 1 ? " user)" : " users)");
    }
    return summary;
}

} // namespace tp7xx::exporter::web
