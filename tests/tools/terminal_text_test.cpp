// What a device or the spooler says reaches an administrator's terminal as text, never as
// commands: every control character is shown escaped, in the tool's text output of every
// command, while JSON keeps the text as it came (escaped by JSON itself).
#include "tools/shared/terminal_text.h"
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using tp7xx::cli::ShownText;
using tp7xx::test::CliRun;
using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;

TEST(TerminalText, ControlCharactersAreShownEscaped)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"TP720-0421", "TP720-0421"},
        {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"}, // sets the window's title
        {"A\x1B[2J\x1B[H", "A\\x1B[2J\\x1B[H"},     // clears the screen
        {"line\r\nnext\ttab", "line\\x0D\\x0Anext\\x09tab"},
        {"del\x7F", "del\\x7F"},
        {"\xC2\x9B"
         "31m",
         "\\u009B31m"},          // C1 CSI, as UTF-8
        {"\xC2\x85", "\\u0085"}, // C1 NEL
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},             // no control: U+00A0 stays
        {"bad\xFF\xC3", "bad\\xFF\\xC3"},             // not UTF-8
        {"\\\\.\\pipe\\tp7xx", "\\\\.\\pipe\\tp7xx"}, // a backslash is no control
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(ShownText(c.text), c.shown);
    }
}

TEST(TerminalText, TheToolShowsWhatThePrinterSentEscaped)
{
    SimulatedPrinter printer(SimulatedPrinter::LoopbackAddress(9), "terminal-text");
    auto state = printer.Engine().State();
    const std::string title = "\x1B]0;x\x07\x1B[2J"; // 11 bytes, the whole text field
    std::copy(title.begin(), title.end(), state.status.begin() + 11);
    state.SetFirmwareText("\x1B[31mFW\x1B[0m");
    printer.Engine().SetState(state);

    const CliRun status = RunTp7xx({"status", "--host", printer.Host()});
    ASSERT_EQ(status.exitStatus, 0) << status.err;
    EXPECT_NE(status.out.find("text (bytes 11-21):  \\x1B]0;x\\x07\\x1B[2J\n"), std::string::npos)
        << status.out;
    EXPECT_EQ(status.out.find('\x1B'), std::string::npos);

    const CliRun json = RunTp7xx({"status", "--host", printer.Host(), "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out).at("text11to21"), title);

    const CliRun firmware = RunTp7xx({"firmware", "--device", printer.DevicePath()});
    ASSERT_EQ(firmware.exitStatus, 0) << firmware.err;
    EXPECT_NE(firmware.out.find("\\x1B[31mFW\\x1B[0m"), std::string::npos) << firmware.out;
    EXPECT_EQ(firmware.out.find('\x1B'), std::string::npos);

    const CliRun watch = RunTp7xx({"watch", "--host", printer.Host(), "--count", "1"});
    ASSERT_EQ(watch.exitStatus, 0) << watch.err;
    EXPECT_EQ(watch.out.find('\x1B'), std::string::npos) << watch.out;
}

// A queue's name comes from the spooler, and the reasons quote it.
TEST(TerminalText, ErrorLinesShowTheQuotedNamesEscaped)
{
    const CliRun run = RunTp7xx({"status", "tp7xx-no-such-queue\x1B[2J"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("tp7xx-no-such-queue\\x1B[2J"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
}

} // namespace
