/*
 * Decides whether an Authorization header carries a configured user's password. Check takes the
 * header apart with BasicCredentials and compares a fast digest of the password with the one
 * remembered for that user; only when that does not match does it take a CountedSlot and run the
 * full hash. The constructor rejects hashes that cannot be checked and keeps the one salt all
 * digests of the object share, without which they could not be compared. Afterwards only the
 * remembered digests, each under its user's mutex, and the slot count change.
 */
#include "tools/exporter/web/basic_auth.h"

#include "tools/exporter/web/counted_slot.h"

#include <cctype>

namespace tp7xx::exporter::web {
namespace {

int Base64Digit(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    return c == '/' ? 63 : -1;
}

// Standard base64 with its padding; none for anything else.
std::optional<std::string> Base64Decode(const std::string& text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=') {
            // Only at the end, at most two.
            if (i + 2 < text.size() || ++padding > 2) {
                return std::nullopt;
            }
            continue;
        }
        const int digit = Base64Digit(c);
        if (digit < 0 || padding > 0) {
            return std::nullopt;
        }
        // Each digit adds six bits, so four fill three bytes; starting again from 0 then keeps
        // bits from overflowing.
        bits = (bits << 6) | static_cast<unsigned int>(digit);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // The padded last group: three digits hold 18 bits, two bytes with two bits dropped; two
    // digits hold 12, one byte with four dropped. "YQ==" gives 24 * 64 + 16 = 1552, and 1552 >> 4
    // = 97, the letter a.
    if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    } else if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count != 0) {
        return std::nullopt;
    }
    return out;
}

} // namespace

bool ConstantTimeEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Collects the differences of all bytes instead of returning at the first, so the time does
    // not tell how much matched.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

std::optional<std::pair<std::string, std::string>> BasicCredentials(const std::string& header)
{
    // The scheme's name is case-insensitive; one or more blanks follow it.
    if (header.size() < 6) {
        return std::nullopt;
    }
    std::string scheme = header.substr(0, 5);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "basic" || (header[5] != ' ' && header[5] != '\t')) {
        return std::nullopt;
    }
    std::size_t start = header.find_first_not_of(" \t", 5);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t end = header.find_last_not_of(" \t");
    const auto decoded = Base64Decode(header.substr(start, end + 1 - start));
    if (!decoded) {
        return std::nullopt;
    }
    // The first colon splits, so a password may hold colons but a user name cannot: "a:b:c" is
    // user a with password "b:c".
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

BasicAuth::BasicAuth(const CryptModule& crypt, const std::vector<BasicAuthUser>& list,
                     const std::string& path)
    : crypt(crypt), fastSetting(crypt.FastSetting())
{
    for (const auto& user : list) {
        std::string why;
        if (!crypt.Supported(user.hash, why)) {
            std::string message = path;
            message += ":" + std::to_string(user.line) + ": the bcrypt hash of user '";
            message += user.name + "' cannot be checked: " + why;
            throw WebConfigError(message);
        }
        auto entry = std::make_unique<User>();
        entry->hash = user.hash;
        users.emplace(user.name, std::move(entry));
        // The first user's hash stands in for unknown names, so refusing one costs as much as
        // checking that user.
        if (anyHash.empty()) {
            anyHash = user.hash;
        }
    }
    if (fastSetting.empty()) {
        throw WebConfigError(path + ": the system's libcrypt made no salt (no random bytes?)");
    }
}

BasicAuth::Verdict BasicAuth::Check(const std::string* authorization) const
{
    const auto credentials =
        authorization != nullptr ? BasicCredentials(*authorization) : std::nullopt;
    if (!credentials) {
        return Verdict::Denied;
    }
    const auto found = users.find(credentials->first);
    const std::string digest = crypt.Hash(credentials->second, fastSetting);
    if (found != users.end() && !digest.empty()) {
        const std::lock_guard<std::mutex> lock(found->second->guard);
        // passed is empty until a full check has succeeded. The lock ends with this block, so it
        // is not held during the slow hash.
        if (!found->second->passed.empty() && ConstantTimeEqual(digest, found->second->passed)) {
            return Verdict::Granted;
        }
    }
    // Taken after the fast comparison, so a remembered password does not need a slot. With four
    // taken, the fifth finds 4 < 4 false and gets Busy. Each return below gives the slot back.
    const CountedSlot slow(slowChecks, MaxSlowChecks);
    if (!slow.Taken()) {
        return Verdict::Busy;
    }
    if (found == users.end()) {
        crypt.Hash(credentials->second, anyHash);
        return Verdict::Denied;
    }
    // The stored hash carries its salt and cost, so hashing the right password with it as the
    // setting yields the same text again.
    const std::string hash = crypt.Hash(credentials->second, found->second->hash);
    if (hash.empty() || !ConstantTimeEqual(hash, found->second->hash)) {
        return Verdict::Denied;
    }
    const std::lock_guard<std::mutex> lock(found->second->guard);
    found->second->passed = digest;
    return Verdict::Granted;
}

} // namespace tp7xx::exporter::web
