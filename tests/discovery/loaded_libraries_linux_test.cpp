// libcups and libudev loaded on demand: the process's library once for every thread, and a
// library that is missing or lacks a function refused with words that name it (a machine
// without them as a whole is tests/tools/program_without_system_libraries_linux_test.cpp).
#include "lcl/discovery/cups_library.h"
#include "lcl/discovery/udev_library.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quor::lcl::CupsLibrary;
using quor::lcl::UdevLibrary;

std::string Narrow(const std::wstring& text) { return quor::common::WideToUtf8(text); }

TEST(LoadedLibraries, TheProcessLoadsEachOnceForEveryThread)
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

    ASSERT_NE(UdevLibrary::Get(), nullptr) << Narrow(UdevLibrary::LoadError());
    EXPECT_EQ(UdevLibrary::Get(), UdevLibrary::Get());
    udev* context = UdevLibrary::Get()->udev_new();
    ASSERT_NE(context, nullptr);
    UdevLibrary::Get()->udev_unref(context);
}

TEST(LoadedLibraries, AMissingOrIncompleteLibraryIsRefusedByName)
{
    using Load = std::function<bool(const char*, std::wstring&)>;
    const Load cups = [](const char* file, std::wstring& error) {
        return CupsLibrary::Load(file, error) != nullptr;
    };
    const Load udev = [](const char* file, std::wstring& error) {
        return UdevLibrary::Load(file, error) != nullptr;
    };
    struct Case {
        Load load;
        const char* file;
        std::string library; // "the ... FILE cannot be loaded ("
        std::string reason;
        std::string consequence;
    };
    const std::string noQueue = "; without it no CUPS queue can be asked about";
    const std::string noListing = "; without it no USB printer can be listed";
    const Case cases[] = {
        {cups, "libtp7xx-no-such-cups.so.2", "CUPS client library",
         "libtp7xx-no-such-cups.so.2: cannot open shared object file", noQueue},
        // A library that loads but is not the one asked for: the first function it lacks.
        {cups, "libc.so.6", "CUPS client library", "it has no function cupsDoRequest", noQueue},
        {udev, "libtp7xx-no-such-udev.so.1", "udev library",
         "libtp7xx-no-such-udev.so.1: cannot open shared object file", noListing},
        {udev, "libc.so.6", "udev library", "it has no function udev_device_get_devnode",
         noListing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library + " " + c.file);
        std::wstring error;
        EXPECT_FALSE(c.load(c.file, error));
        const std::string text = Narrow(error);
        EXPECT_EQ(text.rfind("the " + c.library + " " + c.file + " cannot be loaded (", 0), 0u)
            << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find(c.consequence), std::string::npos) << text;
    }
}

} // namespace
