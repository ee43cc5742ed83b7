// The targets file that watch and the exporter share: one printer a line as on the command line,
// labels after it, every wrong line named with its number; or Prometheus' file_sd in JSON and
// YAML; read as an input file is, whatever the path names.
#include "tools/shared/cli_errors.h"
#include "tools/shared/target_file.h"

#include <gtest/gtest.h>

#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <utility>
#include <vector>

namespace {

using tp7xx::cli::FleetTarget;
using tp7xx::cli::ParseTargetFile;
using tp7xx::cli::ParseTargetText;
using tp7xx::cli::ReadTargetFile;
using tp7xx::cli::TargetFileFormat;
using tp7xx::cli::UsageError;
using Labels = std::vector<std::pair<std::string, std::string>>;

// Gives the refusal as text: the message of the UsageError that parsing throws, or an empty string
// when the contents are accepted. An accepted text therefore fails the comparisons made with the
// result, since no expected message is empty. An exception of another type is not caught here and
// fails the test that called.
std::string UsageText(const std::string& contents)
{
    try {
        ParseTargetFile(contents, "fleet.txt");
    } catch (const UsageError& error) {
        return error.what();
    }
    return "";
}

TEST(TargetFileTest, ReadsQueuesHostsAndDevicesWithTheirLabels)
{
    // One text holds the spellings side by side: a comment line, an empty line, a comment behind a
    // printer, an escaped quote inside a quoted name, --host with a space and with '=', leading
    // blanks, and a line that ends in CRLF. The last label must come out as "south wing" with no
    // carriage return.
    const auto targets = ParseTargetFile("# the packing hall\n"
                                         "\n"
                                         "TP-Hall   site=north line=1\n"
                                         "\"Label Printer \\\"1\\\"\"  # on the wall\n"
                                         "--host 127.0.0.5:9100 site=north\n"
                                         "--host=[::1]\n"
                                         "  --device /dev/usb/lp0 site=\"south wing\"\r\n",
                                         "fleet.txt");
    // An ASSERT, because the lines below index up to targets[4] and would read past the end of a
    // shorter result.
    ASSERT_EQ(targets.size(), 5u);
    EXPECT_EQ(targets[0].target.queue, "TP-Hall");
    EXPECT_EQ(targets[0].labels, (Labels{{"site", "north"}, {"line", "1"}}));
    EXPECT_EQ(targets[0].line, 3u);
    EXPECT_EQ(targets[1].target.queue, "Label Printer \"1\"");
    EXPECT_TRUE(targets[1].labels.empty());
    EXPECT_EQ(targets[2].target.host, "127.0.0.5:9100");
    EXPECT_EQ(targets[3].target.host, "[::1]");
    EXPECT_EQ(targets[4].target.device, "/dev/usb/lp0");
    EXPECT_EQ(targets[4].labels, (Labels{{"site", "south wing"}}));

    // The canonical text reads back as the same printer.
    const std::vector<std::string> texts = {"TP-Hall", R"("Label Printer \"1\"")",
                                            "--host 127.0.0.5:9100", "--host [::1]",
                                            "--device /dev/usb/lp0"};
    // Different spellings end in one form: --host=[::1] was written with '=' and comes back with a
    // space, and a queue name with blanks keeps its quotes and escapes. Parsing that form again
    // must change nothing.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(targets[i].text, texts[i]);
        EXPECT_EQ(ParseTargetText(texts[i]).text, texts[i]);
    }
}

TEST(TargetFileTest, NamesTheLineAndTheReasonOfEveryWrongLine)
{
    // Each message is only the beginning of the expected one, so a case may stop before the
    // details, as the one ending in (0x1B does. The repeated queue q is refused although its
    // second line carries a label: labels do not make it another printer.
    const struct {
        const char* contents;
        const char* message;
    } cases[] = {
        {"ok\n--printer x\n", "fleet.txt:2: '--printer' is no printer"},
        {"--host\n", "fleet.txt:1: --host needs a value"},
        {"--host 127.0.0.1:port\n", "fleet.txt:1: --host '127.0.0.1:port'"},
        {"q site\n", "fleet.txt:1: 'site' is no label"},
        {"q 1site=a\n", "fleet.txt:1: '1site' is no label name"},
        {"q __name__=a\n", "fleet.txt:1: '__name__' is no label name"},
        {"q a=1 a=2\n", "fleet.txt:1: the label 'a' is given twice"},
        {"q --host 127.0.0.1\n", "fleet.txt:1: a line names one printer"},
        {"\"q\n", "fleet.txt:1: a quote is not closed"},
        {"q\n\nq site=x\n", "fleet.txt:3: q is named on an earlier line too"},
        {"\"\"\n", "fleet.txt:1: the queue name is empty"},
        {"q\xff\n", "fleet.txt:1: the text is not UTF-8"},
        {"q\n--host 127.0.0.1\x1b[2J\n", "fleet.txt:2: the text holds a control character (0x1B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        // rfind with position 0 can match at the very start only, so 0 means "begins with". For
        // contents that were wrongly accepted the text is empty and the result is npos.
        EXPECT_EQ(UsageText(c.contents).rfind(c.message, 0), 0u) << UsageText(c.contents);
    }
}

// A file saved by an editor that writes a byte order mark, or one with a NUL in it: the first
// line is read as written, and the NUL is named (not a message cut where it stands).
TEST(TargetFileTest, AByteOrderMarkIsSkippedAndANulIsNamed)
{
    const auto targets = ParseTargetFile("\xEF\xBB\xBF--host 127.0.0.5 site=north\n", "fleet.txt");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].target.host, "127.0.0.5");
    EXPECT_EQ(targets[0].place, "fleet.txt:1");
    const std::string message = UsageText(std::string("ok\nq\0 site=a\n", 14));
    EXPECT_EQ(message, "fleet.txt:2: the text holds a control character (0x00 at byte 2)");
}

// The counterpart of UsageText for a chosen format, with the short file name "sd" that the
// expected messages begin with; empty when the contents are accepted.
std::string FileSdText(const std::string& contents, TargetFileFormat format)
{
    try {
        ParseTargetFile(contents, "sd", format);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "";
}

TEST(TargetFileTest, FileSdGroupsGiveTheirLabelsToEveryTarget)
{
    const std::string json =
        R"([{"targets": ["192.0.2.21", "[2001:db8::7]:9100", "--host printer-7",
                      "Label Printer 3", "--device /dev/usb/lp0"],
          "labels": {"site": "north", "__param_module": "x", "line": "1"}},
         {"targets": ["192.0.2.22:9101"]}])";
    const std::string yaml = "# written by the CMDB\n"
                             "- targets: [192.0.2.21, '[2001:db8::7]:9100', --host printer-7,\n"
                             "            Label Printer 3, --device /dev/usb/lp0]\n"
                             "  labels:\n"
                             "    site: north\n"
                             "    __param_module: x\n"
                             "    line: '1'\n"
                             "- targets:\n"
                             "    - 192.0.2.22:9101\n";
    // YAML joins the list only where it is read; on Windows the parser refuses it, as the next
    // test checks.
    std::vector<std::pair<TargetFileFormat, std::string>> forms{{TargetFileFormat::Json, json}};
#ifndef _WIN32
    forms.emplace_back(TargetFileFormat::Yaml, yaml);
#endif
    for (const auto& [format, text] : forms) {
        SCOPED_TRACE(text);
        const auto targets = ParseTargetFile(text, "sd", format);
        ASSERT_EQ(targets.size(), 6u);
        // A bare target is a host when it is an address, with or without a port, and a queue when
        // it is a name such as Label Printer 3, which needs no quotes here but gets them in the
        // canonical text.
        const std::vector<std::string> texts = {
            "--host 192.0.2.21",   "--host [2001:db8::7]:9100", "--host printer-7",
            "\"Label Printer 3\"", "--device /dev/usb/lp0",     "--host 192.0.2.22:9101"};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(targets[i].text, texts[i]);
        }
        EXPECT_EQ(targets[3].target.queue, "Label Printer 3");
        // The label __param_module is left out without an error, whereas the line format refuses a
        // name such as __name__. The vectors are compared in order, so site must stay before line,
        // as the file has them.
        EXPECT_EQ(targets[0].labels, (Labels{{"site", "north"}, {"line", "1"}}));
        // The second group has no labels, and those of the first must not carry over to it.
        EXPECT_TRUE(targets[5].labels.empty());
    }
#ifndef _WIN32
    EXPECT_EQ(ParseTargetFile(yaml, "sd.yml", TargetFileFormat::Yaml)[5].place, "sd.yml:9")
        << "YAML names the line";
#endif
    // For JSON the place is the group and the target within it, both counted from 1, so the sixth
    // target overall is target 1 of group 2.
    EXPECT_EQ(ParseTargetFile(json, "sd.json", TargetFileFormat::Json)[5].place,
              "sd.json: group 2, target 1");
}

TEST(TargetFileTest, AWrongFileSdGroupIsNamedWithItsReason)
{
    const struct {
        TargetFileFormat format;
        const char* contents;
        const char* message;
    } cases[] = {
        {TargetFileFormat::Json, "{\"targets\": []}", "sd: a file_sd file is a list of groups"},
        {TargetFileFormat::Json, "[{\"labels\": {}}]", "sd: group 1: the group has no targets"},
        {TargetFileFormat::Json, "[{\"targets\": [1]}]", "sd: group 1: a target is no text: 1"},
        {TargetFileFormat::Json, "[{\"targets\": [], \"label\": {}}]",
         "sd: group 1: 'label' is no key of a group"},
        {TargetFileFormat::Json, "[{\"targets\": [\"--bogus\"]}]",
         "sd: group 1, target 1: '--bogus' is no printer"},
        {TargetFileFormat::Json, "[{\"targets\": [\"q\\u0000\"]}]",
         "sd: group 1, target 1: the target 'q\\x00' holds a control character"},
        {TargetFileFormat::Json, "[{\"targets\": [\"q\"], \"labels\": {\"1a\": \"x\"}}]",
         "sd: group 1: '1a' is no label name"},
        {TargetFileFormat::Json, "[{\"targets\": [\"q\"]}, {\"targets\": [\"q\"]}]",
         "sd: group 2, target 1: q is named earlier in the file too"},
        {TargetFileFormat::Json, "[\n{\"targets\": [\"q\"]\n", "sd:3:1: no JSON"},
#ifndef _WIN32
        {TargetFileFormat::Yaml, "targets: [q]\n", "sd:1: a file_sd file is a list of groups"},
        {TargetFileFormat::Yaml, "- targets: [q]\n- targets: [--bogus]\n",
         "sd:2: '--bogus' is no printer"},
        {TargetFileFormat::Yaml, "- targets: [q]\n  lables: {a: b}\n",
         "sd:2: 'lables' is no key of a group"},
        {TargetFileFormat::Yaml, "- targets: [q\n", "sd:2: no YAML"},
#else
        {TargetFileFormat::Yaml, "- targets: [q]\n",
         "the YAML form of file_sd is not read on Windows"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        const std::string message = FileSdText(c.contents, c.format);
        // Searched for anywhere, not only at the start, because the Windows message for YAML is
        // listed without the file name before it.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(TargetFileTest, OnlyABoundedRegularFileIsRead)
{
    // The case of the extension does not matter, and only the last one decides: targets.yml.txt is
    // read as lines.
    EXPECT_EQ(tp7xx::cli::FormatOf("a/targets.JSON"), TargetFileFormat::Json);
    EXPECT_EQ(tp7xx::cli::FormatOf("targets.yaml"), TargetFileFormat::Yaml);
    EXPECT_EQ(tp7xx::cli::FormatOf("targets.yml.txt"), TargetFileFormat::Lines);
    const auto refusal = [](const std::string& path) {
        try {
            ReadTargetFile(path);
        } catch (const UsageError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_NE(refusal(testing::TempDir()).find("is a folder, not a file"), std::string::npos);
#ifndef _WIN32
    // Neither waits for a writer nor reads forever.
    EXPECT_NE(refusal("/dev/zero").find("is not a regular file"), std::string::npos);
    // A leftover from an interrupted run would make mkfifo fail, so the name is unlinked first.
    // Nobody opens the other end, so a reader that simply opened the pipe would hang the test.
    const std::string fifo = testing::TempDir() + "tp7xx-targets-fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(refusal(fifo).find("is not a regular file"), std::string::npos);
    ::unlink(fifo.c_str());
#endif
    const std::string big = testing::TempDir() + "tp7xx-targets-big";
    {
        // Seeking to the limit and writing one byte gives a file of MaxTargetFileBytes + 1, the
        // smallest that is too big, without writing its whole contents. The inner scope closes the
        // stream, so the full size is there before the file is read.
        std::ofstream file(big, std::ios::binary | std::ios::trunc);
        file.seekp(static_cast<std::streamoff>(tp7xx::cli::MaxTargetFileBytes));
        file.put('\n');
    }
    EXPECT_NE(refusal(big).find("at most"), std::string::npos) << refusal(big);
    std::remove(big.c_str());
}

TEST(TargetFileTest, AProbeTargetIsOnePrinterWithoutLabels)
{
    EXPECT_EQ(ParseTargetText("--host 127.0.0.9").target.host, "127.0.0.9");
    // In turn: no printer, a label where none is allowed, a second line, and an option without its
    // value. ParseTargetText throws for each, while TargetTextOf reports the same refusal as an
    // empty result.
    for (const char* text : {"", "q site=a", "q\nr", "--device"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseTargetText(text), UsageError);
        EXPECT_FALSE(tp7xx::cli::TargetTextOf(text));
    }
    // Nothing a text names is looked at before it is known to be configured.
    EXPECT_EQ(tp7xx::cli::TargetTextOf("--device /etc/shadow"), "--device /etc/shadow");
    // The result is the canonical text, the form that a parsed target carries in its text field,
    // so both spellings of --host compare equal.
    EXPECT_EQ(tp7xx::cli::TargetTextOf("--host=127.0.0.9"), "--host 127.0.0.9");
}

} // namespace
