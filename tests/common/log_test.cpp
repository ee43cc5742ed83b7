/*
 * Exercises the log's list of sinks and the wide-character formatting that produces its lines. Log
 * is called without an object, so the sinks form one list shared by the tests; a test that adds a
 * local sink removes it again before the sink goes out of scope. RecordingLogger needs no
 * AddLogger call and keeps level and text of what it receives, while CountingSink is added by hand
 * and just counts. The formatting tests call FormatToString and FormatWide directly and compare
 * the log's line limit with the larger one of FormatToString.
 */
#include "common/exception.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/wide_format.h"
#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

#include <string>

using namespace quor::common;
using tp7xx::test::Level;
using tp7xx::test::LogLine;
using tp7xx::test::RecordingLogger;

namespace {

// A sink that is not registered by its own constructor, for list manipulations.
class CountingSink : public ILogger {
public:
    void WriteError(const wchar_t*) override { ++errors; }
    void WriteWarning(const wchar_t*) override { ++warnings; }
    void WriteInformation(const wchar_t*) override { ++informations; }
    int errors = 0;
    int warnings = 0;
    int informations = 0;
};

} // namespace

// The library registers no sink of its own: with the last sink gone, a line reaches no sink
// and nothing appears on the process's own output either.
TEST(LogTest, WithoutSinksEveryLevelReturnsQuietly)
{
    CountingSink removed;
    Log::AddLogger(&removed);
    Log::RemoveLogger(&removed);
    // Each capture runs until its GetCaptured call, and gtest permits one capture per stream at a
    // time, so both have to be fetched below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Log::LogError(L"e %s", L"x");
    Log::LogWarning(L"w %d", 1);
    Log::LogInformation(L"i");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The counters only ever go up, so a sum of 0 means that none of the three was touched.
    EXPECT_EQ(removed.errors + removed.warnings + removed.informations, 0);
}

TEST(LogTest, EachLevelReachesOnlyItsOwnOperation)
{
    RecordingLogger log;
    Log::LogError(L"error %d", 1);
    Log::LogWarning(L"warning %s", L"two");
    Log::LogInformation(L"information %x", 255u);
    // Comparing the whole list also rules out a line that is delivered twice or under a second
    // level.
    const std::vector<LogLine> expected = {
        {Level::Error, L"error 1"},
        {Level::Warning, L"warning two"},
        {Level::Information, L"information ff"},
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(LogTest, SinksAreCalledInRegistrationOrderAndAsOftenAsAdded)
{
    // Declared before the sinks, which hold a reference to it.
    std::wstring order;
    // Adds its letter to a string shared with the other sinks, so that calls to different sinks
    // can be read as one sequence.
    struct Named : CountingSink {
        Named(std::wstring& order, wchar_t name) : order(order), name(name) {}
        void WriteWarning(const wchar_t* t) override
        {
            order += name;
            CountingSink::WriteWarning(t);
        }
        std::wstring& order;
        wchar_t name;
    };
    Named a(order, L'a');
    Named b(order, L'b');
    Log::AddLogger(&a);
    Log::AddLogger(&b);
    Log::AddLogger(&a);
    Log::LogWarning(L"x");
    EXPECT_EQ(order, L"aba");

    Log::RemoveLogger(&a); // removes both entries, b keeps its place
    Log::LogWarning(L"y");
    // Only b is left for "y", so "aba" grows by a single b.
    EXPECT_EQ(order, L"abab");

    CountingSink neverAdded;
    // Removing a sink that is not in the list must leave the other entries alone.
    Log::RemoveLogger(&neverAdded);
    Log::LogWarning(L"z");
    EXPECT_EQ(order, L"ababb");
    Log::RemoveLogger(&b);
    Log::LogWarning(L"gone");
    EXPECT_EQ(order, L"ababb");
    // Both calls come from "x", when a was in the list twice; b got "x", "y" and "z".
    EXPECT_EQ(a.warnings, 2);
    EXPECT_EQ(b.warnings, 3);
}

TEST(LogTest, LongExpansionIsCutTo4095CharactersAndTerminated)
{
    RecordingLogger log;
    const std::wstring text(5000, L'x');
    Log::LogInformation(L"%s", text.c_str());
    ASSERT_EQ(log.lines.size(), 1u);
    // The remaining 905 characters are dropped and not sent on as a second line, as the size of 1
    // above shows.
    EXPECT_EQ(log.lines[0].text, std::wstring(4095, L'x'));
}

TEST(LogTest, CompleteTextLoggedThroughPercentSIsVerbatim)
{
    RecordingLogger log;
    Log::LogError(L"%s", L"100%s %d %% %n");
    // The argument must not be read as a format again: its own %s and %n would look for arguments
    // that were never passed.
    EXPECT_EQ(log.Errors().at(0), L"100%s %d %% %n");
}

TEST(WideFormatTest, MicrosoftDirectivesOnEveryToolchain)
{
    // In a wide format standard C takes %s as narrow text, while the Microsoft rules expected here
    // take it as wide text and %S as narrow. Width and precision count characters: %5s pads "abc"
    // with two spaces, %.2s cuts it to "ab".
    const struct {
        std::wstring expected;
        std::wstring actual;
    } cases[] = {
        {L"[abc]", FormatToString(L"[%s]", L"abc")},
        {L"[  abc]", FormatToString(L"[%5s]", L"abc")},
        {L"[ab]", FormatToString(L"[%.2s]", L"abc")},
        {L"[abc  ]", FormatToString(L"[%-5s]", L"abc")},
        {L"[z]", FormatToString(L"[%c]", L'z')},
        {L"[narrow]", FormatToString(L"[%S]", "narrow")},
        {L"[wide]", FormatToString(L"[%ls]", L"wide")},
        {L"100% -7 0x1f 42", FormatToString(L"100%% %d 0x%x %i", -7, 31u, 42)},
        {L"0A:FF", FormatToString(L"%02X:%02X", 10u, 255u)},
        {L"\u00e9t\u00e9 \u20ac", FormatToString(L"%s", L"\u00e9t\u00e9 \u20ac")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// An error's text is the caller's to show in full; only the log line that reports it is held to
// the log's line length.
TEST(WideFormatTest, ALongErrorTextIsKeptWholeWhileItsLogLineIsCut)
{
    RecordingLogger log;
    const std::wstring path(3 * Log::MaxLineLength, L'p');
    const std::wstring expected = L"cannot open '" + path + L"'";
    try {
        LogAndThrow(
            InvalidOperationException(FormatToString(L"cannot open '%s'", path.c_str()), L"Test"));
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), expected);
    }
    // LogAndThrow has to log exactly once, before the exception leaves it.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0].size(), Log::MaxLineLength);
}

TEST(WideFormatTest, FormatToStringStopsAtItsStatedLimit)
{
    const std::wstring huge(MaxFormattedLength + 100, L'x');
    EXPECT_EQ(FormatToString(L"%s", huge.c_str()), huge.substr(0, MaxFormattedLength));
    // A text of exactly the limit must come through whole, which catches a limit that is off by
    // one.
    const std::wstring exact(MaxFormattedLength, L'y');
    EXPECT_EQ(FormatToString(L"%s", exact.c_str()), exact);
}

TEST(WideFormatTest, BufferIsAlwaysTerminated)
{
    // Room for five characters and the terminator, so "abcdefgh" ends after the e.
    wchar_t buffer[6];
    FormatWide(buffer, 6, L"%s", L"abcdefgh");
    EXPECT_EQ(std::wstring(buffer), L"abcde");
    // The buffer still holds "abcde"; without a new terminator after the 2 it would read "12cde".
    FormatWide(buffer, 6, L"%d", 12);
    EXPECT_EQ(std::wstring(buffer), L"12");
}
