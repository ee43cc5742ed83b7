/*
 * Checks the exception classes shared by the library: the names they display, the line they log,
 * and how system error codes become messages. The tests raise errors through LogAndThrow or the
 * static check functions and compare both the caught object and the recorded log. A
 * RecordingLogger is never passed to the code under test, so it has to exist before the error is
 * raised. Expected system texts differ between Windows and Linux and are chosen at compile time.
 */
#include "common/exception.h"
#include "common/log_and_throw.h"
#include "common/win32_error.h"
#include "fakes/recording_logger.h"
#include "lcl/tp_exception.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <memory>

using namespace quor::common;
using quor::lcl::PrinterBuzyException;
using quor::lcl::TPException;
using tp7xx::test::RecordingLogger;

namespace {

// Holds a factory instead of an object because the classes take different constructor arguments.
// The result is a base pointer, so the name has to come from the dynamic class.
struct NameCase {
    std::function<std::unique_ptr<Exception>()> make;
    const wchar_t* displayName;
};

// Serves the classes built from a message and a source; those built from an error code need a
// lambda of their own in the table.
template <class E>
std::function<std::unique_ptr<Exception>()> Maker()
{
    return [] { return std::make_unique<E>(L"message", L"source"); };
}

} // namespace

TEST(ExceptionTest, EveryClassAnswersItsDisplayName)
{
    const NameCase cases[] = {
        {Maker<Exception>(), L"Exception"},
        {Maker<WinExceptionBase>(), L"WinExceptionBase"},
        {[] { return std::make_unique<Win32Error>(5, L"s"); }, L"Win32Error"},
        {[] { return std::make_unique<ConfigurationManagerError>(13, L"s"); },
         L"ConfigurationManagerError"},
        {Maker<InvalidOperationException>(), L"InvalidOperationException"},
        {Maker<PrintDeviceException>(), L"PrintDeviceException"},
        {Maker<PrintDeviceConnectionException>(), L"PrintDeviceConnectionException"},
        {Maker<PrintDeviceWriteException>(), L"UsbPrintDeviceWriteException"},
        {Maker<PrintDeviceReadException>(), L"PrintDeviceReadException"},
        {Maker<TPException>(), L"TPException"},
        {Maker<PrinterBuzyException>(), L"PrinterBuzyException"},
    };
    for (const auto& c : cases) {
        // PrintDeviceWriteException is the one entry whose display name differs from its class
        // name, with "Usb" in front.
        EXPECT_EQ(c.make()->ExceptionName(), c.displayName);
    }
}

TEST(ExceptionTest, LogAndThrowLogsOneLineAndThrowsTheDynamicClass)
{
    RecordingLogger log;
    try {
        LogAndThrow(PrinterBuzyException(L"busy", L"PrinterAccessSynchronizer()"));
        FAIL() << "nothing thrown";
    } catch (const PrinterBuzyException& e) {
        EXPECT_EQ(e.Message(), L"busy");
        EXPECT_EQ(e.Source(), L"PrinterAccessSynchronizer()");
    }
    ASSERT_EQ(log.Errors().size(), 1u);
    // The line is source, display name and message, joined by a colon and a space.
    EXPECT_EQ(log.Errors()[0], L"PrinterAccessSynchronizer(): PrinterBuzyException: busy");
    EXPECT_TRUE(log.Warnings().empty());
    // Catch sites catch the root only; every class reaches it.
    EXPECT_THROW(LogAndThrow(PrinterBuzyException(L"", L"")), Exception);
}

TEST(ExceptionTest, LogLineKeepsSeparatorsAndPercentSignsVerbatim)
{
    // Empty parts keep their separators, so an empty source leaves a leading ": ". The percent
    // case would come out changed if the message were ever used as a format string.
    const struct {
        const wchar_t* source;
        const wchar_t* message;
        const wchar_t* line;
    } cases[] = {
        {L"", L"m", L": InvalidOperationException: m"},
        {L"s", L"", L"s: InvalidOperationException: "},
        {L"", L"", L": InvalidOperationException: "},
        {L"f()", L"100%s done %d %x %n", L"f(): InvalidOperationException: 100%s done %d %x %n"},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the expected count at one line.
        RecordingLogger log;
        EXPECT_THROW(LogAndThrow(InvalidOperationException(c.message, c.source)),
                     InvalidOperationException);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], c.line);
    }
}

TEST(ExceptionTest, WriteFailuresOfEveryTransportShowTheUsbDisplayName)
{
    RecordingLogger log;
    // The error is raised as a TCP write failure and caught by its base class, yet the log line
    // carries the USB name.
    EXPECT_THROW(
        LogAndThrow(PrintDeviceWriteException(L"m", L"TcpPrintDevice::WriteBytesToSocket")),
        PrintDeviceException);
    EXPECT_EQ(log.Errors().at(0),
              L"TcpPrintDevice::WriteBytesToSocket: UsbPrintDeviceWriteException: m");
}

// Windows names a code as its reference text has it; Linux in its own words, the errno name
// and text.
#ifdef _WIN32
const std::wstring UnknownCodeText = L"Win32 error 0x1234abcd ()";
std::wstring TextOfCode5(const std::wstring& text) { return L"Win32 error 0x5 (" + text + L")"; }
#else
// The same code as 0x1234abcd, written in decimal.
const std::wstring UnknownCodeText = L"errno 305441741";
std::wstring TextOfCode5(const std::wstring& text) { return L"EIO (" + text + L")"; }
#endif

TEST(Win32ErrorTest, MessageNamesTheCodeAndCarriesTheTrimmedText)
{
    const Win32Error error(0x1234abcd, L"src");
    EXPECT_EQ(error.errorCode, 0x1234abcdu);
    // No system has a text for this code.
    EXPECT_EQ(error.Message(), UnknownCodeText);
    EXPECT_EQ(Win32Error::GetWin32ErrorText(0x1234abcd), L"");

    // The text is taken from the system because its wording can vary. Windows ends such texts with
    // a line break, which must be trimmed.
    const std::wstring text = Win32Error::GetWin32ErrorText(5);
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(std::iswspace(text.front()));
    EXPECT_FALSE(std::iswspace(text.back()));
    EXPECT_EQ(Win32Error(5, L"s").Message(), TextOfCode5(text));
    EXPECT_EQ(Win32Error(5, L"s").Message(), Win32Error::CodeText(5));
    // With three arguments the given text replaces the whole message, including the code.
    EXPECT_EQ(Win32Error(5, L"what was refused", L"s").Message(), L"what was refused");
}

TEST(Win32ErrorTest, CheckAndThrowIfError)
{
    RecordingLogger log;
    int marker = 0;
    // Check has a form for integer results, where 0 means failure, and one for pointers, where
    // both null and -1 mean failure.
    EXPECT_NO_THROW(Win32Error::Check(1, L"s"));
    EXPECT_NO_THROW(Win32Error::Check(static_cast<void*>(&marker), L"s"));
    // Here the argument is the error code itself, so 0 means success, the reverse of Check.
    EXPECT_NO_THROW(Win32Error::ThrowIfError(0, L"s"));
    EXPECT_TRUE(log.lines.empty());

    EXPECT_THROW(Win32Error::Check(0, L"Check(BOOL)"), Win32Error);
    EXPECT_THROW(Win32Error::Check(static_cast<void*>(nullptr), L"Check(null)"), Win32Error);
    EXPECT_THROW(Win32Error::Check(reinterpret_cast<void*>(-1), L"Check(invalid)"), Win32Error);
    ASSERT_EQ(log.Errors().size(), 3u);
    log.Clear();
    try {
        Win32Error::Check(0, L"Check(BOOL)");
    } catch (const Win32Error& e) {
        // The test sets no error code beforehand, so the expected line is built from the code the
        // exception carries.
        EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"Check(BOOL): Win32Error: " +
                                                          Win32Error::CodeText(e.errorCode)});
    }

    // Cleared so that the final check sees only what ThrowIfError might log.
    log.Clear();
    try {
        Win32Error::ThrowIfError(6, L"PrinterAccessSynchronizer()");
        FAIL() << "nothing thrown";
    } catch (const Win32Error& e) {
        EXPECT_EQ(e.errorCode, 6u);
        EXPECT_EQ(e.Source(), L"PrinterAccessSynchronizer()");
    }
    EXPECT_TRUE(log.lines.empty()) << "ThrowIfError raises without a log line";
}

// For these codes 0 is success. A failing Check both logs and throws, unlike
// Win32Error::ThrowIfError.
TEST(ConfigurationManagerErrorTest, CheckRaisesForAnythingButSuccess)
{
    RecordingLogger log;
    EXPECT_NO_THROW(ConfigurationManagerError::Check(0, L"ParentFilter"));
    try {
        ConfigurationManagerError::Check(13, L"ParentFilter");
        FAIL() << "nothing thrown";
    } catch (const ConfigurationManagerError& e) {
        EXPECT_EQ(e.errorCode, 13u);
        EXPECT_EQ(e.Message(), L"Configuration Manager Error 13");
    }
    EXPECT_EQ(log.Errors(),
              std::vector<std::wstring>{
                  L"ParentFilter: ConfigurationManagerError: Configuration Manager Error 13"});
    // The code is printed as a signed 32-bit number, so 0xFFFFFFFF reads as -1.
    EXPECT_EQ(ConfigurationManagerError::GetErrorText(0xFFFFFFFF),
              L"Configuration Manager Error -1");
}
