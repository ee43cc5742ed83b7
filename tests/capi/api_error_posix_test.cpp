// On Linux the system's errors are told in Linux words: the text's kind is no Windows class name.
#include "native/capi/api_error.h"

#include "common/win32_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using namespace quor;

// RunCall catches the throw and LastError hands back the text it built, so both cases below are
// judged by wording.
TEST(ApiErrorPosixTest, ASystemErrorIsNamedInLinuxWords)
{
    capi::RunCall("f", [] {
        throw common::Win32Error(EACCES, L"the lock folder /tmp/tp7xx-locks is writable by others",
                                 L"PrinterAccessSynchronizer()");
    });
    const std::string text = capi::LastError();
    EXPECT_NE(text.find("[PrinterAccessSynchronizer(): SystemError: the lock folder "
                        "/tmp/tp7xx-locks is writable by others]"),
              std::string::npos)
        << text;
    // The thrown class is still called Win32Error, so this search would catch its name slipping
    // into the text.
    EXPECT_EQ(text.find("Win32"), std::string::npos) << text;

    // With just a code and a source, the message is made from errno: ENOENT gives its symbol and
    // the system's words.
    capi::RunCall("f", [] { throw common::Win32Error(ENOENT, L"udev"); });
    EXPECT_STREQ(capi::LastError(), "f: the system refused: ENOENT (No such file or directory) "
                                    "[udev: SystemError: ENOENT (No such file or directory)]");
}

} // namespace
