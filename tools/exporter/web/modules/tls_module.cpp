// The TLS module: OpenSSL (Debian's libssl3) over memory buffers. The server's socket side never
// meets OpenSSL; it hands each session the peer's bytes and sends back what the session gives.
#include "tools/exporter/web/module_api.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace tp7xx::exporter::web {
namespace {

// OpenSSL's queue of errors for this thread, as one text (and the queue emptied).
std::string ErrorQueueText()
{
    std::string text;
    // ERR_get_error removes the oldest entry on each call, so the reasons appear in the order they
    // arose.
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty()) {
            text += "; ";
        }
        text += line;
    }
    // The text is never empty, because a session takes a non-empty failure text as its mark of
    // having failed.
    return text.empty() ? std::string("no reason given") : text;
}

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Client certificates that are asked for, or required, but not checked against a CA.
int AcceptAnyCertificate(int, X509_STORE_CTX*) { return 1; }

// One server-side TLS connection between two memory buffers: FromPeer fills one, Advance and Send
// run OpenSSL over them, and Drain empties the other into the caller's string. A failure or the
// peer's close is remembered, so later calls to Advance report it again without touching OpenSSL.
class MemorySession final : public TlsSession {
public:
    // Setup does not throw: on failure the reason is kept, and the first Advance returns Failed.
    explicit MemorySession(SSL_CTX* context) : ssl(SSL_new(context))
    {
        if (!ssl) {
            failure = ErrorQueueText();
            return;
        }
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        if (in == nullptr || out == nullptr) {
            // BIO_free accepts null, so this releases whichever of the two was made.
            BIO_free(in);
            BIO_free(out);
            failure = "out of memory";
            return;
        }
        fromPeer = in;
        toPeerBio = out;
        SSL_set_bio(ssl.get(), in, out); // the session owns both from here on
        // Takes the server's role, which SSL_do_handshake needs to know before its first call.
        SSL_set_accept_state(ssl.get());
    }

    void FromPeer(const char* data, std::size_t size) override
    {
        // After a failed setup there is no buffer, and the bytes are dropped.
        if (fromPeer != nullptr && size > 0) {
            BIO_write(fromPeer, data, static_cast<int>(size));
        }
    }

    State Advance(std::string& plain, std::string& toPeer) override
    {
        if (!failure.empty()) {
            return State::Failed;
        }
        if (closed) {
            return State::Closed;
        }
        State state = State::Open;
        // No return once the handshake completes: the peer's last handshake bytes may have come
        // with its first request, which the loop below then decrypts in the same call.
        if (!SSL_is_init_finished(ssl.get())) {
            const int result = SSL_do_handshake(ssl.get());
            if (result != 1) {
                state = Stalled(result) ? State::Handshaking : State::Failed;
            }
        }
        // Reads until OpenSSL has no more to give, since no new socket read would announce what
        // stayed behind. A TLS record holds at most 16384 bytes of plaintext, so 40000 bytes take
        // at least three rounds.
        while (state == State::Open) {
            char buffer[16384];
            std::size_t got = 0;
            if (SSL_read_ex(ssl.get(), buffer, sizeof buffer, &got) == 1) {
                plain.append(buffer, got);
                continue;
            }
            const int error = SSL_get_error(ssl.get(), 0);
            // The peer sent its close_notify; plaintext read before it has already been appended.
            if (error == SSL_ERROR_ZERO_RETURN) {
                closed = true;
                state = State::Closed;
            } else if (!Stalled(0)) {
                state = State::Failed;
            }
            break;
        }
        // Runs on failure too: a failed handshake leaves its alert in the buffer, and the
        // connection sends that before closing.
        Drain(toPeer);
        return state;
    }

    bool Send(const char* data, std::size_t size, std::string& toPeer) override
    {
        if (!failure.empty() || !SSL_is_init_finished(ssl.get())) {
            return false;
        }
        std::size_t written = 0;
        // A memory buffer takes everything at once.
        const bool sent = size == 0 || SSL_write_ex(ssl.get(), data, size, &written) == 1;
        // A failed write sets the failure, which makes later calls to Send and Advance fail as
        // well.
        if (!sent) {
            failure = ErrorQueueText();
        }
        Drain(toPeer);
        return sent && written == size;
    }

    std::string Error() const override { return failure; }

private:
    // Whether the last call only waits for more bytes; otherwise the failure is kept.
    bool Stalled(int result)
    {
        // SSL_get_error also looks at this thread's error queue, so it must follow the failed call
        // directly, before ErrorQueueText empties the queue.
        const int error = SSL_get_error(ssl.get(), result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            return true;
        }
        failure = error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL ? ErrorQueueText()
                                                                       : "the TLS session failed";
        return false;
    }

    void Drain(std::string& toPeer)
    {
        char buffer[16384];
        // BIO_read gives zero or less once the buffer is empty, which ends the loop.
        for (int got; toPeerBio != nullptr &&
                      (got = BIO_read(toPeerBio, buffer, static_cast<int>(sizeof buffer))) > 0;) {
            toPeer.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::unique_ptr<SSL, SslFree> ssl;
    BIO* fromPeer = nullptr;  // owned by ssl
    BIO* toPeerBio = nullptr; // owned by ssl
    // Non-empty means failed for good; nothing clears it.
    std::string failure;
    bool closed = false;
};

class OpenSslContext final : public TlsContext {
public:
    explicit OpenSslContext(std::unique_ptr<SSL_CTX, ContextFree> context)
        : context(std::move(context))
    {
    }
    // Each session holds the context too (SSL_new counts it), so a reload that drops this one
    // leaves the connections it served as they are.
    std::unique_ptr<TlsSession> NewSession() const override
    {
        return std::make_unique<MemorySession>(context.get());
    }

private:
    std::unique_ptr<SSL_CTX, ContextFree> context;
};

class OpenSsl final : public TlsModule {
public:
    std::unique_ptr<TlsContext> MakeContext(const TlsSettings& settings,
                                            std::string& error) const override
    {
        // Errors left on this thread by earlier calls would otherwise show up in the messages
        // below.
        ERR_clear_error();
        std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_server_method()));
        if (!context) {
            error = ErrorQueueText();
            return nullptr;
        }
        SSL_CTX* ctx = context.get();
        if (SSL_CTX_set_min_proto_version(ctx, settings.minVersion) != 1 ||
            SSL_CTX_set_max_proto_version(ctx, settings.maxVersion) != 1) {
            error = "the TLS versions are not available: " + ErrorQueueText();
            return nullptr;
        }
        // Renegotiation is refused, so a TLS 1.2 client cannot ask for repeated handshakes on one
        // connection; the server's cipher order decides over the client's.
        SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                     SSL_OP_CIPHER_SERVER_PREFERENCE);
        if (SSL_CTX_use_certificate_chain_file(ctx, settings.certFile.c_str()) != 1) {
            error = "cert_file '" + settings.certFile + "': " + ErrorQueueText();
            return nullptr;
        }
        if (SSL_CTX_use_PrivateKey_file(ctx, settings.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            error = "key_file '" + settings.keyFile + "': " + ErrorQueueText();
            return nullptr;
        }
        if (SSL_CTX_check_private_key(ctx) != 1) {
            error = "key_file '" + settings.keyFile + "' is not the key of cert_file '" +
                    settings.certFile + "'";
            return nullptr;
        }
        if (!settings.clientCaFile.empty()) {
            if (SSL_CTX_load_verify_locations(ctx, settings.clientCaFile.c_str(), nullptr) != 1) {
                error = "client_ca_file '" + settings.clientCaFile + "': " + ErrorQueueText();
                return nullptr;
            }
            // The CAs a client is told it may present a certificate of.
            STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(settings.clientCaFile.c_str());
            // The list is only a hint to clients, so failing to load it is no error; the context
            // owns it once set.
            if (names != nullptr) {
                SSL_CTX_set_client_CA_list(ctx, names);
            }
        }
        static const unsigned char sessionContext[] = "tp7xx-exporter";
        // OpenSSL needs this context to resume sessions when client certificates are requested.
        // The length leaves out the terminating zero: 14 bytes, within the limit of 32.
        SSL_CTX_set_session_id_context(ctx, sessionContext, sizeof sessionContext - 1);
        // SSL_VERIFY_PEER asks for a certificate, and the second flag ends the handshake when none
        // comes. With a null callback OpenSSL's own check decides; AcceptAnyCertificate overrides
        // its verdict.
        switch (settings.clientAuth) {
        case ClientAuth::NoClientCert:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
            break;
        case ClientAuth::RequestClientCert:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, AcceptAnyCertificate);
            break;
        case ClientAuth::RequireAnyClientCert:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                               AcceptAnyCertificate);
            break;
        case ClientAuth::VerifyClientCertIfGiven:
            // A client without a certificate gets through, but one whose certificate does not
            // verify is refused.
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
            break;
        case ClientAuth::RequireAndVerifyClientCert:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
            break;
        }
        return std::make_unique<OpenSslContext>(std::move(context));
    }
};

} // namespace
} // namespace tp7xx::exporter::web

// The unmangled, exported name must stay equal to TlsModuleEntry.
extern "C" __attribute__((visibility("default"))) const tp7xx::exporter::web::TlsModule*
tp7xx_exporter_tls_module_1()
{
    // One stateless instance serves every caller, who must not delete it.
    static const tp7xx::exporter::web::OpenSsl module;
    return &module;
}
