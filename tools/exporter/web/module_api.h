#pragma once
// What the exporter's private modules offer. The libraries a web configuration needs (yaml-cpp
// to read it, libcrypt for its bcrypt hashes, OpenSSL for TLS) are loaded only when a
// configuration asks for them, so that `tp7xx status` and `tp7xx --version` start without them
// and an exporter without TLS never maps OpenSSL. Each module is built from this tree with the
// same compiler and shipped beside the tool, and exports one C function that hands out one
// object of the interface below (never freed: it lives as long as the module, which stays
// loaded). No exception crosses the boundary: failures come back as texts.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::exporter::web {

// A YAML document as plain data, with the line (1-based) each node starts on, so that a
// configuration's errors can name it. Mappings keep their entries in order, duplicates too.
struct YamlNode {
    enum class Kind { Null, Scalar, Sequence, Mapping };
    Kind kind = Kind::Null;
    int line = 0;
    std::string scalar;          // Scalar: its text
    bool plain = true;           // Scalar: written without quotes (so `true` or `10` may be typed)
    std::vector<YamlNode> items; // Sequence
    std::vector<std::pair<YamlNode, YamlNode>> entries; // Mapping: key, value
};

struct YamlParse {
    bool ok = false;
    YamlNode root;
    std::string error; // when not ok: the parser's reason
    int errorLine = 0; // when not ok: 1-based, 0 when unknown
};

class YamlModule {
public:
    virtual YamlParse Parse(const std::string& text) const = 0;

protected:
    ~YamlModule() = default;
};

// One-way password hashes through the system's libcrypt (crypt_rn).
class CryptModule {
public:
    // Whether the system can check hashes of this setting ("$2b$10$..."); why not otherwise.
    virtual bool Supported(const std::string& hash, std::string& why) const = 0;
    // crypt_rn(password, setting): the hash, or empty when the system refused.
    virtual std::string Hash(const std::string& password, const std::string& setting) const = 0;
    // A new random setting of a fast method (SHA-256 crypt, few rounds) for an in-memory digest.
    virtual std::string FastSetting() const = 0;

protected:
    ~CryptModule() = default;
};

// TLS over bytes in memory: the server hands the session what came from the peer and sends the
// peer what the session gives back, so the socket side stays the server's own.
class TlsSession {
public:
    virtual ~TlsSession() = default;
    enum class State { Handshaking, Open, Closed, Failed };

    // Bytes from the peer. Then `Advance` moves the handshake on and decrypts what it can:
    // plaintext is appended to `plain`, bytes for the peer (handshake, alerts) to `toPeer`.
    virtual void FromPeer(const char* data, std::size_t size) = 0;
    virtual State Advance(std::string& plain, std::string& toPeer) = 0;
    // Encrypts plaintext for the peer (only once Open).
    virtual bool Send(const char* data, std::size_t size, std::string& toPeer) = 0;
    // Why it failed (the library's reason), once Failed.
    virtual std::string Error() const = 0;
};

enum class ClientAuth {
    NoClientCert,
    RequestClientCert,
    RequireAnyClientCert,
    VerifyClientCertIfGiven,
    RequireAndVerifyClientCert,
};

struct TlsSettings {
    std::string certFile;     // PEM chain, the server's certificate first
    std::string keyFile;      // PEM private key
    std::string clientCaFile; // PEM; empty when client certificates are not verified
    ClientAuth clientAuth = ClientAuth::NoClientCert;
    int minVersion = 0x0303; // TLS 1.2
    int maxVersion = 0x0304; // TLS 1.3
};

class TlsContext {
public:
    virtual ~TlsContext() = default;
    virtual std::unique_ptr<TlsSession> NewSession() const = 0;
};

class TlsModule {
public:
    // The context, or null with the reason (a file that cannot be read, a key that does not fit
    // the certificate, ...).
    virtual std::unique_ptr<TlsContext> MakeContext(const TlsSettings& settings,
                                                    std::string& error) const = 0;

protected:
    ~TlsModule() = default;
};

// The modules' file names and entry points; the number is the interface's version.
constexpr const char* YamlModuleFile = "tp7xx-exporter-yaml.so";
constexpr const char* YamlModuleEntry = "tp7xx_exporter_yaml_module_1";
constexpr const char* CryptModuleFile = "tp7xx-exporter-crypt.so";
constexpr const char* CryptModuleEntry = "tp7xx_exporter_crypt_module_1";
constexpr const char* TlsModuleFile = "tp7xx-exporter-tls.so";
constexpr const char* TlsModuleEntry = "tp7xx_exporter_tls_module_1";

} // namespace tp7xx::exporter::web
