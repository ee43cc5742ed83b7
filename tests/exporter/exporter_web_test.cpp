// The HTTP front's portable parts without a socket: a request target's decoding, the basic
// credentials of an Authorization header, and the connection bound that follows the descriptor
// limit.
#include "tools/exporter/http_server.h"
#include "tools/exporter/web/basic_auth.h"
#include "tools/exporter/web/request_target.h"

#include <gtest/gtest.h>

namespace {

using namespace tp7xx::exporter;
using namespace tp7xx::exporter::web;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each row gives a target, its path and its ordered query pairs. The path is split off before
// escapes are decoded, so in "/a%2Fb?&&k" the %2F becomes a slash inside the path; the empty parts
// between ampersands vanish, and k without an equals sign gets an empty value. A full URL loses
// its scheme and host, and with no path left it gives "/".
TEST(RequestTargetTest, PathAndQueryAreDecodedAndBadEscapesRefused)
{
    const struct {
        const char* target;
        const char* path;
        Pairs query;
    } good[] = {
        {"/metrics", "/metrics", {}},
        {"/probe?target=--host%20192.0.2.1", "/probe", {{"target", "--host 192.0.2.1"}}},
        {"/probe?target=Label+Printer+3&x=", "/probe", {{"target", "Label Printer 3"}, {"x", ""}}},
        {"/a%2Fb?&&k", "/a/b", {{"k", ""}}},
        {"/probe?target=%FF%FE", "/probe", {{"target", "\xFF\xFE"}}},
        {"http://exporter:9707/metrics?a=1", "/metrics", {{"a", "1"}}},
        {"https://exporter", "/", {}},
    };
    for (const auto& c : good) {
        std::string why;
        const auto decoded = DecodeTarget(c.target, why);
        ASSERT_TRUE(decoded) << c.target << ": " << why;
        EXPECT_EQ(decoded->path, c.path) << c.target;
        EXPECT_EQ(decoded->query, c.query) << c.target;
    }
    // The refused targets cover an escape with non-hexadecimal digits, escapes cut short at the
    // end, and targets that start with neither a slash nor a scheme, the empty one included. Each
    // must also leave a reason in why.
    for (const char* bad : {"/probe?target=%ZZ", "/%4", "/a%", "*", "metrics", ""}) {
        std::string why;
        EXPECT_FALSE(DecodeTarget(bad, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

// The scheme matches in either case and extra spaces around the credentials are ignored, but a
// space must follow the scheme. The decoded text splits at its first colon: "u:p:in" gives user u
// and password "p:in", and a lone colon gives two empty strings, which still differs from no
// credentials.
TEST(BasicCredentialsTest, OnlyAWellFormedBasicHeaderGivesAUserAndPassword)
{
    using Credentials = std::optional<std::pair<std::string, std::string>>;
    const struct {
        const char* header;
        Credentials expected;
    } cases[] = {
        {"Basic cHJvbWV0aGV1czpzZWNyZXQ=", std::make_pair("prometheus", "secret")},
        {"basic   cHJvbWV0aGV1czpzZWNyZXQ=  ", std::make_pair("prometheus", "secret")},
        {"Basic dTpwOmlu", std::make_pair("u", "p:in")}, // the password may hold colons
        {"Basic Og==", std::make_pair("", "")},
        {"Basic dXNlcg==", std::nullopt},                // no colon
        {"Basic cHJvbWV0aGV1czpzZWNyZXQ", std::nullopt}, // padding missing
        {"Basic cHJv=bWV0", std::nullopt},
        {"Bearer cHJvbWV0aGV1czpzZWNyZXQ=", std::nullopt},
        {"Basic", std::nullopt},
        {"Basicc3VzZXI6cA==", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BasicCredentials(c.header), c.expected) << c.header;
    }
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    // A shared prefix is not enough: the lengths must match too.
    EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
}

TEST(HttpServerLimitsTest, ConnectionsAreHalfTheDescriptorsWithinBounds)
{
    // 1024 / 2 = 512 lies within the bounds and is kept; 100 / 2 = 50 is raised to 64, and 1048576
    // / 2 = 524288 is cut to 16384. Zero is a case of its own, giving 4096 and not the lower
    // bound.
    EXPECT_EQ(HttpServerLimits::ConnectionsFor(1024), 512u);
    EXPECT_EQ(HttpServerLimits::ConnectionsFor(20000), 10000u);
    EXPECT_EQ(HttpServerLimits::ConnectionsFor(100), 64u);
    EXPECT_EQ(HttpServerLimits::ConnectionsFor(1048576), 16384u);
    EXPECT_EQ(HttpServerLimits::ConnectionsFor(0), 4096u);
}

} // namespace
