#pragma once
// What the exporter's own private modules offer (tools/shared/private_module.h): libcrypt for a
// web configuration's bcrypt hashes, OpenSSL for its TLS. An exporter with basic authentication
// only never maps OpenSSL, one without a web configuration neither. The web configuration itself
// is YAML, read through the tools' YAML module (tools/shared/yaml_module.h).
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::exporter::web {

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
constexpr const char* CryptModuleFile = "tp7xx-exporter-crypt.so";
constexpr const char* CryptModuleEntry = "tp7xx_exporter_crypt_module_1";
constexpr const char* TlsModuleFile = "tp7xx-exporter-tls.so";
constexpr const char* TlsModuleEntry = "tp7xx_exporter_tls_module_1";

} // namespace tp7xx::exporter::web
