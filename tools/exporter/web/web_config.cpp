/*
 * Reads the web configuration and turns it into checked settings, or throws at the first thing it
 * cannot accept. ReadWebConfig takes the file through size, NUL and YAML checks, then hands the
 * node tree to ParseWebConfig, which passes the TLS and user sections to Tls and Users. They share
 * a Checker, which holds the file's path for error messages and for resolving relative names.
 * Checks between keys wait until a whole section is read, because YAML keys may come in any order.
 */
#include "tools/exporter/web/web_config.h"

#include "tools/shared/cli_errors.h"
#include "tools/shared/input_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

namespace tp7xx::exporter::web {
namespace {

// 1048576 bytes; handed to ReadInputFile, so the limit is applied before the YAML parser sees the
// text.
constexpr std::uint64_t MaxFileBytes = 1024 * 1024;

// Each check either returns a value its caller can use or leaves through Refuse, so callers need
// no error paths of their own.
class Checker {
public:
    explicit Checker(std::string path) : path(std::move(path)) {}

    [[noreturn]] void Refuse(int line, const std::string& why) const
    {
        throw WebConfigError(path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                             why);
    }

    struct Entry {
        std::string key;
        int line; // the key's
        // Points into the tree given to Entries, which must outlive the entry; key is a copy.
        const YamlNode* value;
    };

    // The entries of a mapping, each key a text given once; null gives none.
    std::vector<Entry> Entries(const YamlNode& node, const std::string& what) const
    {
        std::vector<Entry> entries;
        if (node.kind == YamlNode::Kind::Null) {
            return entries;
        }
        if (node.kind != YamlNode::Kind::Mapping) {
            Refuse(node.line, what + " must be a mapping of keys to values");
        }
        // Maps each key to the line where it first stood. emplace leaves an existing element
        // alone, so on a repeat at->second is still the first line, as the message needs.
        std::map<std::string, int> seen;
        for (const auto& entry : node.entries) {
            if (entry.first.kind != YamlNode::Kind::Scalar) {
                Refuse(entry.first.line, "a key of " + what + " must be a plain name");
            }
            const auto [at, added] = seen.emplace(entry.first.scalar, entry.first.line);
            if (!added) {
                Refuse(entry.first.line, "'" + entry.first.scalar + "' is given twice in " + what +
                                             " (first on line " + std::to_string(at->second) + ")");
            }
            // Entries keep the file's order, so the first fault in the file is generally met first
            // and users stay in the order written.
            entries.push_back({entry.first.scalar, entry.first.line, &entry.second});
        }
        return entries;
    }

    std::string Text(const YamlNode& value, const std::string& key) const
    {
        // A key with nothing after it arrives as Null and fails the first test; a quoted "" is a
        // Scalar and fails the second.
        if (value.kind != YamlNode::Kind::Scalar || value.scalar.empty()) {
            Refuse(value.line, key + " must be a non-empty text");
        }
        return value.scalar;
    }

    bool Boolean(const YamlNode& value, const std::string& key) const
    {
        // Only the bare words true and false pass. Quoted ones have plain unset and are refused,
        // as are yes, on and True.
        if (value.kind == YamlNode::Kind::Scalar && value.plain) {
            if (value.scalar == "true") {
                return true;
            }
            if (value.scalar == "false") {
                return false;
            }
        }
        Refuse(value.line, key + " must be true or false");
    }

    // A file named by the configuration: relative to the configuration's folder, as the
    // exporter-toolkit takes it, and readable now.
    std::string File(const YamlNode& value, const std::string& key) const
    {
        namespace fs = std::filesystem;
        const fs::path named = fs::u8path(Text(value, key));
        // With the configuration at /etc/web.yml, "server.crt" becomes "/etc/server.crt". A
        // configuration path without a folder has an empty parent, so the name is then taken from
        // the working directory.
        const fs::path full = named.is_absolute() ? named : fs::u8path(path).parent_path() / named;
        std::string text = full.u8string();
        // The overloads taking an error code return false on failure instead of throwing
        // filesystem_error, so trouble with the path still ends in a refusal that has the line.
        std::error_code error;
        if (!fs::is_regular_file(full, error)) {
            Refuse(value.line,
                   key + " '" + text + "' " +
                       (fs::exists(full, error) ? "is not a regular file" : "does not exist"));
        }
        // Existing is not enough, since permissions may forbid reading; the file is opened just to
        // find out and closed at once.
        if (!std::ifstream(full, std::ios::binary)) {
            Refuse(value.line, key + " '" + text + "' cannot be read");
        }
        return text;
    }

    const std::string path;
};

// The order must match the values of ClientAuth: Tls casts a name's index to the enum and later
// uses the enum as an index. VerifyClientCertIfGiven, at index 3, becomes the value 3.
const char* const ClientAuthNames[] = {"NoClientCert", "RequestClientCert", "RequireAnyClientCert",
                                       "VerifyClientCertIfGiven", "RequireAndVerifyClientCert"};

int TlsVersion(const Checker& check, const YamlNode& value, const std::string& key)
{
    const std::string text = check.Text(value, key);
    // The numbers are TLS's own protocol versions and rise with the version, which lets Tls
    // compare minimum and maximum as integers.
    const struct {
        const char* name;
        int version;
    } versions[] = {{"TLS10", 0x0301}, {"TLS11", 0x0302}, {"TLS12", 0x0303}, {"TLS13", 0x0304}};
    for (const auto& known : versions) {
        if (text == known.name) {
            return known.version;
        }
    }
    check.Refuse(value.line, key + " '" + text + "' is none of TLS10, TLS11, TLS12, TLS13");
}

// Keys of the exporter-toolkit's format that this exporter does not do.
bool ToolkitOnly(const std::string& key)
{
    static const char* const keys[] = {"cert",
                                       "key",
                                       "cipher_suites",
                                       "curve_preferences",
                                       "prefer_server_cipher_suites",
                                       "client_allowed_sans",
                                       "headers",
                                       "rate_limit"};
    // key is a std::string, so == compares the characters and not the pointers.
    return std::any_of(std::begin(keys), std::end(keys),
                       [&](const char* known) { return key == known; });
}

[[noreturn]] void RefuseKey(const Checker& check, int line, const std::string& key,
                            const std::string& where, const std::string& known)
{
    // Asked first and whatever the section, so a toolkit key gets the clearer message even where
    // the toolkit would not have it. The list in known is written out by each caller and must
    // follow its chain of key tests.
    if (ToolkitOnly(key)) {
        check.Refuse(line, "'" + key + "' in " + where +
                               " is not supported by tp7xx exporter; remove it");
    }
    check.Refuse(line, "unknown key '" + key + "' in " + where + " (known: " + known + ")");
}

// Reads the section in one pass over its keys, then checks how they fit together. line is that of
// the tls_server_config key itself, used for a missing key, which has no line of its own.
TlsSettings Tls(const Checker& check, const YamlNode& node, int line)
{
    TlsSettings tls;
    // caFile and authType stay null while their key is absent; once set they give the later checks
    // the line to report.
    const YamlNode* caFile = nullptr;
    const YamlNode* authType = nullptr;
    bool haveCert = false;
    bool haveKey = false;
    const YamlNode* minVersion = nullptr;
    for (const auto& [key, keyLine, value] : check.Entries(node, "tls_server_config")) {
        if (key == "cert_file") {
            tls.certFile = check.File(*value, key);
            haveCert = true;
        } else if (key == "key_file") {
            tls.keyFile = check.File(*value, key);
            haveKey = true;
        } else if (key == "client_ca_file") {
            tls.clientCaFile = check.File(*value, key);
            caFile = value;
        } else if (key == "client_auth_type") {
            const std::string text = check.Text(*value, key);
            // The text is compared with each name exactly, case included; not found gives the end
            // of the array.
            const auto* found =
                std::find(std::begin(ClientAuthNames), std::end(ClientAuthNames), text);
            if (found == std::end(ClientAuthNames)) {
                check.Refuse(value->line, "client_auth_type '" + text +
                                              "' is none of NoClientCert, RequestClientCert, "
                                              "RequireAnyClientCert, VerifyClientCertIfGiven, "
                                              "RequireAndVerifyClientCert");
            }
            tls.clientAuth = static_cast<ClientAuth>(found - std::begin(ClientAuthNames));
            authType = value;
        } else if (key == "min_version") {
            tls.minVersion = TlsVersion(check, *value, key);
            minVersion = value;
        } else if (key == "max_version") {
            tls.maxVersion = TlsVersion(check, *value, key);
        } else {
            RefuseKey(check, keyLine, key, "tls_server_config",
                      "cert_file, key_file, client_auth_type, client_ca_file, min_version, "
                      "max_version");
        }
    }
    if (!haveCert || !haveKey) {
        // Names just what is missing: "cert_file", "key_file", or "cert_file and key_file" when
        // neither was given.
        check.Refuse(line, std::string("tls_server_config needs ") +
                               (haveCert ? "key_file" : "cert_file") +
                               (haveCert || haveKey ? "" : " and key_file"));
    }
    const bool verifies = tls.clientAuth == ClientAuth::VerifyClientCertIfGiven ||
                          tls.clientAuth == ClientAuth::RequireAndVerifyClientCert;
    // authType can be used here because the verifying modes come from a client_auth_type key; this
    // relies on the default mode, NoClientCert, not verifying.
    if (verifies && caFile == nullptr) {
        check.Refuse(authType->line, std::string("client_auth_type ") +
                                         ClientAuthNames[static_cast<int>(tls.clientAuth)] +
                                         " needs client_ca_file, the CAs client certificates "
                                         "are checked against");
    }
    // The reverse case is refused too: ignoring the CA file would leave clients unchecked although
    // the file suggests otherwise.
    if (!verifies && caFile != nullptr) {
        check.Refuse(caFile->line,
                     "client_ca_file is given but client_auth_type does not verify client "
                     "certificates (give VerifyClientCertIfGiven or RequireAndVerifyClientCert)");
    }
    if (tls.minVersion > tls.maxVersion) {
        check.Refuse(minVersion->line, "min_version is above max_version");
    }
    return tls;
}

// "$2b$10$" and 53 characters of bcrypt's alphabet (salt and hash), as htpasswd -B writes it.
bool IsBcryptHash(const std::string& hash)
{
    // 60 is the 7 characters of the prefix plus 53. The length is tested first, which makes the
    // indexes that follow valid. Only the form is checked; the cost may be any two digits.
    if (hash.size() != 60 || hash[0] != '$' || hash[1] != '2' ||
        (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') || hash[3] != '$' ||
        !std::isdigit(static_cast<unsigned char>(hash[4])) ||
        !std::isdigit(static_cast<unsigned char>(hash[5])) || hash[6] != '$') {
        return false;
    }
    return std::all_of(hash.begin() + 7, hash.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '/';
    });
}

std::vector<BasicAuthUser> Users(const Checker& check, const YamlNode& node)
{
    std::vector<BasicAuthUser> users;
    for (const auto& [name, line, value] : check.Entries(node, "basic_auth_users")) {
        // Basic authentication sends "name:password" and splits at the first ':', so a name
        // holding one could never match.
        if (name.empty() || name.find(':') != std::string::npos) {
            check.Refuse(line, "the user name '" + name +
                                   "' cannot be sent in basic authentication (it is "
                                   "empty or holds ':')");
        }
        users.push_back({name, check.Text(*value, "the hash of user '" + name + "'"), value->line});
        if (!IsBcryptHash(users.back().hash)) {
            // The message names the user and leaves out the value, which may be a password in the
            // clear.
            check.Refuse(value->line, "the password of user '" + name +
                                          "' is no bcrypt hash ($2y$..., as htpasswd -B writes "
                                          "it); a password is never written in the clear");
        }
    }
    return users;
}

} // namespace

// An empty document arrives as Null, has no entries and gives the defaults: no TLS and no users.
// root must stay alive during the call, since the entries point into it.
WebConfig ParseWebConfig(const YamlNode& root, const std::string& path)
{
    const Checker check(path);
    WebConfig config;
    for (const auto& [key, keyLine, value] : check.Entries(root, "the web configuration")) {
        if (key == "tls_server_config") {
            // Null and an empty mapping leave TLS off rather than fail for want of cert_file; a
            // single key inside is enough to have the section checked in full.
            if (value->kind != YamlNode::Kind::Null && !value->entries.empty()) {
                config.tls = Tls(check, *value, keyLine);
                config.tlsLine = keyLine;
            } else if (value->kind != YamlNode::Kind::Null &&
                       value->kind != YamlNode::Kind::Mapping) {
                check.Refuse(value->line, "tls_server_config must be a mapping of keys to values");
            }
        } else if (key == "http_server_config") {
            for (const auto& [inner, innerLine, setting] :
                 check.Entries(*value, "http_server_config")) {
                if (inner == "http2") {
                    check.Boolean(*setting, inner); // either way: HTTP/1.1 is what is served
                } else {
                    RefuseKey(check, innerLine, inner, "http_server_config", "http2");
                }
            }
        } else if (key == "basic_auth_users") {
            // A basic_auth_users key with nothing under it gives an empty list, which means no
            // authentication.
            config.users = Users(check, *value);
        } else {
            RefuseKey(check, keyLine, key, "the web configuration",
                      "tls_server_config, http_server_config, basic_auth_users");
        }
    }
    return config;
}

WebConfig ReadWebConfig(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        // Errors of reading are turned into WebConfigError, the type the other refusals here have,
        // with their message kept.
        bytes = cli::ReadInputFile(path, "--web.config.file", MaxFileBytes);
    } catch (const cli::UsageError& error) {
        throw WebConfigError(error.what());
    }
    // Built from the iterators, so a NUL byte does not end the text and the search below can find
    // it.
    const std::string text(bytes.begin(), bytes.end());
    if (text.find('\0') != std::string::npos) {
        throw WebConfigError(path + ": holds a NUL byte; a web configuration is YAML text");
    }
    cli::YamlParse parse;
    try {
        parse = cli::ParseYaml(text, "--web.config.file");
    } catch (const cli::ModuleError& error) {
        // The YAML module could not be loaded, which is no fault of a line in the file, hence 0.
        // Refuse throws, so parse is not used after this.
        Checker(path).Refuse(0, error.what());
    }
    if (!parse.ok) {
        // Where the parser gave no line, errorLine is 0 and the message names the file alone.
        Checker(path).Refuse(parse.errorLine, "not YAML: " + parse.error);
    }
    return ParseWebConfig(parse.root, path);
}

} // namespace tp7xx::exporter::web
