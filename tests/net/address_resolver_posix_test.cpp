#include "net/address_resolver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A lone surrogate has no UTF-8 form; it would reach the resolver as U+FFFD, another name.
TEST(AddressResolverPosixTest, AHostNameWithoutAUtf8FormIsRefused)
{
    std::wstring name = L"printer.example";
    name[3] = static_cast<wchar_t>(0xD800);
    std::string narrow;
    EXPECT_FALSE(quor::NarrowHostName(name, narrow));
    EXPECT_TRUE(quor::NarrowHostName(L"dr\u00fccker.example", narrow));
    EXPECT_EQ(narrow, "dr\xc3\xbc"
                      "cker.example");
}

} // namespace
