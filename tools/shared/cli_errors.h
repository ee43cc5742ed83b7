#pragma once
// The two ways a command ends early. A usage error is found before anything is sent to a
// printer (exit status 2); a missing result is the printer's or the library's answer (exit 1).
#include <stdexcept>
#include <string>

namespace tp7xx::cli {

constexpr int ExitSuccess = 0;
constexpr int ExitNoResult = 1;
constexpr int ExitUsage = 2;

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

class NoResult : public std::runtime_error {
public:
    // `reasons` is said when the library logged no error that tells why.
    explicit NoResult(const std::string& message, std::string reasons = {})
        : std::runtime_error(message), reasons(std::move(reasons))
    {
    }
    const std::string& Reasons() const { return reasons; }

private:
    std::string reasons;
};

} // namespace tp7xx::cli
