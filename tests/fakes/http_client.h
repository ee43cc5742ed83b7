/*
 * Runs a whole HTTP exchange on the calling thread and hands back the parsed reply. The shorthand
 * calls all go through Request, which builds the message, chains connect, write and read as
 * callbacks on an io_context of its own, and copies the result into an HttpReply. The client holds
 * just the address, port and time-out, so nothing carries over from one call to the next. Targets
 * are passed on as given, so a query value with special characters must go through UrlEncode
 * first.
 */
#pragma once
// The tests' HTTP client: one request per connection, over Boost.Beast (the server's own library,
// on both systems), with one deadline for the whole exchange. Nothing when it could not connect,
// or no complete reply came in time.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::test {

struct HttpReply {
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // Names compare without regard to case and the first match wins. An absent field gives an
    // empty string, just like a field with an empty value.
    std::string Header(const std::string& name) const
    {
        for (const auto& field : headers) {
            if (field.first.size() == name.size() &&
                std::equal(name.begin(), name.end(), field.first.begin(), [](char a, char b) {
                    // tolower is undefined for negative values, which a plain char above 127 can
                    // have.
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return field.second;
            }
        }
        return {};
    }
};

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// For a query's value: everything but unreserved characters percent-encoded.
inline std::string UrlEncode(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminator: a space becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

class HttpClient {
public:
    HttpClient(std::string host, int port,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
        : host(std::move(host)), port(port), timeout(timeout)
    {
    }

    std::optional<HttpReply> Get(const std::string& target, const HttpFields& fields = {}) const
    {
        return Request("GET", target, fields, {});
    }
    std::optional<HttpReply> Head(const std::string& target) const
    {
        return Request("HEAD", target, {}, {});
    }
    std::optional<HttpReply> Post(const std::string& target, const std::string& body = {}) const
    {
        return Request("POST", target, {}, body);
    }

    std::optional<HttpReply> Request(const std::string& method, const std::string& target,
                                     const HttpFields& fields, const std::string& body) const
    {
        namespace asio = boost::asio;
        namespace beast = boost::beast;
        namespace http = beast::http;
        asio::io_context io;
        beast::tcp_stream stream(io);
        boost::system::error_code error;
        // Only a numeric IP address parses here; a host name is not looked up and gives nothing.
        const auto address = asio::ip::make_address(host, error);
        if (error) {
            return std::nullopt;
        }
        http::request<http::string_body> request(http::string_to_verb(method), target, 11);
        // Beast turns a method name it does not know into unknown, so the text itself is stored to
        // be sent.
        if (request.method() == http::verb::unknown) {
            request.method_string(method);
        }
        request.set(http::field::host, host);
        // set replaces an earlier field of the same name, so a caller can override Host, and of
        // duplicates the last one stays.
        for (const auto& field : fields) {
            request.set(field.first, field.second);
        }
        request.body() = body;
        // Derives Content-Length from the body, so it must come after the body is assigned.
        request.prepare_payload();
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // Raises Beast's default limit to 256 MiB; a longer body fails the read.
        parser.body_limit(256 * 1024 * 1024);
        // A reply to HEAD may announce a length but carries no body; without this the read would
        // wait for one until the deadline.
        parser.skip(request.method() == http::verb::head);
        bool done = false;
        // Set once, so connect, write and read share this time rather than each getting it anew.
        stream.expires_after(timeout);
        // Each step starts the next only on success. A failure or the deadline leaves no further
        // work, so run returns with done still false. The callbacks hold references to the locals
        // above, which live until run has returned.
        stream.async_connect(asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)),
                             [&](const boost::system::error_code& connected) {
                                 if (connected) {
                                     return;
                                 }
                                 http::async_write(
                                     stream, request,
                                     [&](const boost::system::error_code& written, std::size_t) {
                                         if (written) {
                                             return;
                                         }
                                         http::async_read(stream, buffer, parser,
                                                          [&](const boost::system::error_code& read,
                                                              std::size_t) { done = !read; });
                                     });
                             });
        io.run();
        if (!done) {
            return std::nullopt;
        }
        HttpReply reply;
        const auto& response = parser.get();
        reply.status = static_cast<int>(response.result_int());
        reply.body = response.body();
        // Repeated fields stay separate entries, so a test can see each of them.
        for (const auto& field : response) {
            reply.headers.emplace_back(std::string(field.name_string()),
                                       std::string(field.value()));
        }
        return reply;
    }

private:
    std::string host;
    int port;
    std::chrono::milliseconds timeout;
};

} // namespace tp7xx::test
