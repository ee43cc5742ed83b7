// Numbers read one way on both tools' command lines.
#include "tools/shared/number_text.h"

#include <gtest/gtest.h>

namespace {

using tp7xx::tools::NumberText;

// Parse gives the value, or no value together with a reason that starts with the name passed in,
// here "n". Text that is no number and numbers outside the limits are told apart.
TEST(NumberText, DecimalOrHexWithinTheRange)
{
    struct Case {
        const char* text;
        std::uint64_t maximum;
        std::optional<std::uint64_t> value;
        const char* reason; // part of the reason when refused
    };
    // A leading zero does not mean octal: "010" is 10, not 8. A minus sign is understood, so "-0"
    // is 0 and "-1" is out of range rather than not a number, while "+5" and surrounding spaces
    // are refused. The 23-digit number does not even fit 64 bits and must still be reported as out
    // of range, not wrapped into it.
    const Case cases[] = {
        {"0", 255, 0, ""},
        {"010", 255, 10, ""},
        {"0x10", 255, 16, ""},
        {"0X1f", 255, 31, ""},
        {"255", 255, 255, ""},
        {"-0", 255, 0, ""},
        {"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu, ""},
        {"256", 255, std::nullopt, "n 256 is out of range (0 to 255)"},
        {"-1", 255, std::nullopt, "n -1 is out of range (0 to 255)"},
        {"-0x10", 255, std::nullopt, "out of range"},
        {"4294967296", 0xFFFFFFFFu, std::nullopt, "out of range"},
        {"99999999999999999999999", 0xFFFFFFFFu, std::nullopt, "out of range"},
        {"ten", 255, std::nullopt, "n 'ten' is not a number (0 to 255)"},
        {"", 255, std::nullopt, "not a number"},
        {"0x", 255, std::nullopt, "not a number"},
        {"+5", 255, std::nullopt, "not a number"},
        {" 5", 255, std::nullopt, "not a number"},
        {"5 ", 255, std::nullopt, "not a number"},
        {"1e3", 255, std::nullopt, "not a number"},
        {"-", 255, std::nullopt, "not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // New for each case, so a reason left by an earlier one cannot satisfy the check below.
        std::string reason;
        EXPECT_EQ(NumberText::Parse(c.text, "n", 0, c.maximum, reason), c.value);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    std::string reason;
    // A lower limit other than 0: 1 lies below 2, and the message shows both limits.
    EXPECT_EQ(NumberText::Parse("1", "--count", 2, 10, reason), std::nullopt);
    EXPECT_EQ(reason, "--count 1 is out of range (2 to 10)");
}

} // namespace
