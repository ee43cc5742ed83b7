// A message quotes an outside input with a bound: a 1 MiB host name gives a reason of a few
// hundred characters that says how long it was, through the C API and the fleet alike.
#include "tests/fleet/fleet_fixture.h"

#include "native/export/tp7xx.h"

#include <string>

namespace tp7xx::test {
namespace {

constexpr std::size_t LongestReason = 1000;

TEST(BoundedMessages, AHugeHostNameGivesAShortReason)
{
    const std::string huge(1048576, 'a');

    tp7xx_printer* printer = nullptr;
    EXPECT_EQ(TP7XX_ERROR_NOT_FOUND, tp7xx_open_host(huge.c_str(), &printer));
    std::string reason = tp7xx_last_error();
    EXPECT_LT(reason.size(), LongestReason);
    EXPECT_NE(std::string::npos, reason.find("(1048576 characters) does not resolve")) << reason;

    tp7xx_fleet* fleet = nullptr;
    ASSERT_EQ(TP7XX_OK, tp7xx_fleet_create(0, &fleet));
    std::uint64_t id = 0;
    EXPECT_EQ(TP7XX_ERROR_INVALID_ARGUMENT, tp7xx_fleet_add_host(fleet, (huge + "/").c_str(), &id));
    reason = tp7xx_last_error();
    EXPECT_LT(reason.size(), LongestReason);
    EXPECT_NE(std::string::npos, reason.find("(1048577 characters) is no printer address"))
        << reason;

    // A name is looked up at its poll: the round's result says the same.
    ASSERT_EQ(TP7XX_OK, tp7xx_fleet_add_host(fleet, huge.c_str(), &id));
    std::string polled;
    EXPECT_EQ(TP7XX_OK, tp7xx_fleet_poll(
                            fleet, 20000,
                            [](void* context, const tp7xx_fleet_result* result) {
                                *static_cast<std::string*>(context) = result->message;
                            },
                            &polled));
    tp7xx_fleet_destroy(fleet);
    EXPECT_LT(polled.size(), LongestReason);
    EXPECT_NE(std::string::npos, polled.find("(1048576 characters) does not resolve")) << polled;
}

} // namespace
} // namespace tp7xx::test
