// The Windows build's exporter: everything but the HTTP server is there (and tested with the
// rest); asked to listen, it says why it cannot instead of failing some other way.
#include "exporter_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ExporterWindowsTest, ListeningIsRefusedWithTheReason)
{
    const auto run = tp7xx::test::RunTp7xx(
        {"exporter", "--host", tp7xx::test::FastAddress(2), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("cannot listen on 127.0.0.1:0: this Windows build of tp7xx has no HTTP "
                           "server"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

} // namespace
