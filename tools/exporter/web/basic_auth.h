#pragma once
// Basic authentication against the bcrypt hashes of the web configuration. bcrypt is slow on
// purpose (tens of milliseconds), so a credential that passed is remembered as a fast salted
// digest (SHA-256 crypt with a random salt, never the password itself): Prometheus's scrapes
// cost one bcrypt check, not one each, and a flood of wrong passwords can take at most a few
// checks at once from the server's threads, never the scrapes that already passed.
#include "tools/exporter/web/module_api.h"
#include "tools/exporter/web/web_config.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tp7xx::exporter::web {

// "Basic dXNlcjpwYXNz" as user and password; none for anything else (another scheme, bad
// base64, no colon).
std::optional<std::pair<std::string, std::string>> BasicCredentials(const std::string& header);

class BasicAuth {
public:
    enum class Verdict { Granted, Denied, Busy };

    // `crypt` must live as long as this (modules stay loaded). Raises WebConfigError for a hash
    // the system cannot check.
    BasicAuth(const CryptModule& crypt, const std::vector<BasicAuthUser>& users,
              const std::string& path);
    BasicAuth(const BasicAuth&) = delete;
    BasicAuth& operator=(const BasicAuth&) = delete;

    // The Authorization header's value, or null. Safe from several threads at once.
    Verdict Check(const std::string* authorization) const;

    // Full bcrypt checks allowed at once; more are answered Busy.
    static constexpr std::size_t MaxSlowChecks = 4;

private:
    struct User {
        std::string hash;
        mutable std::mutex guard;
        mutable std::string passed; // fast digest of the password that last passed
    };

    const CryptModule& crypt;
    std::unordered_map<std::string, std::unique_ptr<User>> users;
    std::string anyHash; // spent on unknown users, so that a name's existence takes no less time
    std::string fastSetting;
    mutable std::atomic<std::size_t> slowChecks{0};
};

// Equal texts, in a time that depends on their lengths only.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

} // namespace tp7xx::exporter::web
