#pragma once
// On Linux the tests speak HTTP to the exporter (fakes/http_client.h), send raw bytes where a client
// would refuse to, and run Prometheus' own tools on what the exporter serves.
#include "fakes/shell_command.h"
#include "fakes/http_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace tp7xx::test {

inline bool HaveProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct ProcessRun {
    int exitStatus = -1;
    std::string output; // standard output and standard error
};

// A shell command's output (standard output and standard error) and exit status.
inline ProcessRun RunCommand(const std::string& command)
{
    const ShellRun shell = RunShell(command + " 2>&1");
    return {shell.exitStatus, shell.out};
}

inline std::string WriteTempFile(const std::string& name, const std::string& contents)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
}

// How much of the answer RawExchange reads: its head, or everything until the server closes the
// connection (the last of several requests says "Connection: close").
enum class ReadUntil { Head, Close };

// The status line and headers of the reply to raw bytes sent to address:port, or all of it (what
// came within ten seconds).
inline std::string RawExchange(const std::string& address, int port, const std::string& request,
                               ReadUntil until = ReadUntil::Head)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    std::string reply;
    timeval bound{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n;
             (until == ReadUntil::Close || reply.find("\r\n\r\n") == std::string::npos) &&
             (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return reply;
}

// The value of a Prometheus query's one result; nothing when Prometheus has none (yet).
inline std::optional<std::string> QueryValue(const HttpClient& client, const std::string& query)
{
    const auto response = client.Get("/api/v1/query?query=" + UrlEncode(query));
    if (!response || response->status != 200) {
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(response->body, nullptr, false);
    if (json.is_discarded() || json.value("status", "") != "success") {
        return std::nullopt;
    }
    const auto& result = json["data"]["result"];
    if (!result.is_array() || result.size() != 1) {
        return std::nullopt;
    }
    return result[0]["value"][1].get<std::string>();
}

} // namespace tp7xx::test
