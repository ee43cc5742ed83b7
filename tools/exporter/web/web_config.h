#pragma once
// The exporter's web configuration (--web.config.file), in the exporter-toolkit's format that
// every Prometheus exporter reads:
//
//   tls_server_config:
//     cert_file: server.crt            # relative paths are taken from the file's folder
//     key_file: server.key
//     client_auth_type: RequireAndVerifyClientCert   # optional, NoClientCert by default
//     client_ca_file: clients.crt                    # needed to verify client certificates
//     min_version: TLS12                             # optional: TLS10 .. TLS13
//     max_version: TLS13
//   http_server_config:
//     http2: false                      # accepted; the exporter speaks HTTP/1.1
//   basic_auth_users:
//     prometheus: $2y$10$...            # bcrypt (htpasswd -B)
//
// Every key must be known and every value of its kind: a key the toolkit knows and this exporter
// does not do (cipher_suites, ...) is refused rather than ignored, since ignoring it would serve
// other than the administrator asked.
#include "tools/exporter/web/module_api.h"
#include "tools/shared/yaml_module.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tp7xx::exporter::web {

using cli::YamlNode;

// "FILE:LINE: reason" (or "FILE: reason" where no line says it).
class WebConfigError : public std::runtime_error {
public:
    explicit WebConfigError(const std::string& message) : std::runtime_error(message) {}
};

struct BasicAuthUser {
    std::string name;
    std::string hash;
    int line = 0;
};

struct WebConfig {
    std::optional<TlsSettings> tls;
    int tlsLine = 0;
    std::vector<BasicAuthUser> users; // in the file's order; none: no authentication
};

// The checks on a parsed document; `path` names the file in errors and is where relative
// file names are taken from.
WebConfig ParseWebConfig(const YamlNode& root, const std::string& path);

// Reads the file (a regular file of at most 1 MiB) through the tools' YAML module and checks it.
WebConfig ReadWebConfig(const std::string& path);

} // namespace tp7xx::exporter::web
