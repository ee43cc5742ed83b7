// libcups loaded on demand: the process's library once for every thread, and a library that is
// missing or lacks a function refused with words that name it (the machine without libcups2 as
// a whole is tests/tools/program_without_cups_linux_test.cpp).
#include "lcl/discovery/cups_library.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using quor::lcl::CupsLibrary;

std::string Narrow(const std::wstring& text) { return quor::common::WideToUtf8(text); }

TEST(CupsLibrary, TheProcessLoadsItOnceForEveryThread)
{
    std::vector<const CupsLibrary*> seen(8);
    std::vector<std::thread> threads;
    for (auto& library : seen) {
        threads.emplace_back([&library] { library = CupsLibrary::Get(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_NE(seen[0], nullptr) << Narrow(CupsLibrary::LoadError());
    for (const CupsLibrary* library : seen) {
        EXPECT_EQ(library, seen[0]);
    }
    EXPECT_TRUE(CupsLibrary::LoadError().empty());
    // The functions are libcups' own: the scheduler the settings name, as cupsServer() says.
    EXPECT_STREQ(seen[0]->cupsServer(), cupsServer());
}

TEST(CupsLibrary, AMissingOrIncompleteLibraryIsRefusedByName)
{
    struct Case {
        const char* file;
        std::string reason;
    };
    const Case cases[] = {
        {"libtp7xx-no-such-cups.so.2",
         "libtp7xx-no-such-cups.so.2: cannot open shared object file"},
        // A library that loads but is no libcups: the first function it lacks is named.
        {"libc.so.6", "it has no function cupsDoRequest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::wstring error;
        EXPECT_EQ(CupsLibrary::Load(c.file, error), nullptr);
        const std::string text = Narrow(error);
        EXPECT_EQ(
            text.rfind("the CUPS client library " + std::string(c.file) + " cannot be loaded (", 0),
            0u)
            << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find("no CUPS queue can be asked about"), std::string::npos) << text;
    }
}

} // namespace
