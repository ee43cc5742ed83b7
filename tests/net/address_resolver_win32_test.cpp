#include "net/address_resolver.h"

#include <gtest/gtest.h>

namespace {

// The thread's ANSI code page has no CJK characters; WideCharToMultiByte would hand "?" on to
// the resolver, which names another host.
TEST(AddressResolverWin32Test, AHostNameTheCodePageCannotCarryIsRefused)
{
    std::string narrow;
    EXPECT_FALSE(quor::NarrowHostName(L"\u4e2d\u6587.example", narrow));
    EXPECT_TRUE(narrow.empty());
    EXPECT_TRUE(quor::NarrowHostName(L"printer.example", narrow));
    EXPECT_EQ(narrow, "printer.example");
}

} // namespace
