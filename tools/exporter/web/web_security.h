#pragma once
// What the HTTP server enforces: TLS or plain HTTP, basic authentication or none. Made whole
// from a web configuration or not at all, so that a reload that fails keeps the one before; the
// server hands each new connection the one in force when it came.
#include "tools/exporter/web/basic_auth.h"
#include "tools/exporter/web/module_api.h"

#include <memory>
#include <string>

namespace tp7xx::exporter::web {

class WebSecurity {
public:
    // Plain HTTP, no authentication: the exporter without --web.config.file.
    WebSecurity() = default;

    // Reads and checks the file, then loads what it asks for: the TLS module and a context from
    // its files, the password module for the users' hashes. Raises WebConfigError naming the
    // file (and the line where one says it) and the reason.
    static std::shared_ptr<const WebSecurity> Load(const std::string& path);

    // Null: plain HTTP.
    const TlsContext* Tls() const { return tls.get(); }
    // Null: no authentication.
    const BasicAuth* Auth() const { return auth.get(); }
    // "TLS, basic authentication (2 users)", for the start's line.
    std::string Summary() const;

private:
    std::unique_ptr<TlsContext> tls;
    std::unique_ptr<BasicAuth> auth;
    std::size_t users = 0;
};

} // namespace tp7xx::exporter::web
