// The targets file that watch and the exporter share: one printer a line as on the command line,
// labels after it, every wrong line named with its number.
#include "tools/shared/cli_errors.h"
#include "tools/shared/target_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using tp7xx::cli::FleetTarget;
using tp7xx::cli::ParseTargetFile;
using tp7xx::cli::ParseTargetText;
using tp7xx::cli::UsageError;
using Labels = std::vector<std::pair<std::string, std::string>>;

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
    const auto targets = ParseTargetFile("# the packing hall\n"
                                         "\n"
                                         "TP-Hall   site=north line=1\n"
                                         "\"Label Printer \\\"1\\\"\"  # on the wall\n"
                                         "--host 127.0.0.5:9100 site=north\n"
                                         "--host=[::1]\n"
                                         "  --device /dev/usb/lp0 site=\"south wing\"\r\n",
                                         "fleet.txt");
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
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(targets[i].text, texts[i]);
        EXPECT_EQ(ParseTargetText(texts[i]).text, texts[i]);
    }
}

TEST(TargetFileTest, NamesTheLineAndTheReasonOfEveryWrongLine)
{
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(UsageText(c.contents).rfind(c.message, 0), 0u) << UsageText(c.contents);
    }
}

TEST(TargetFileTest, AProbeTargetIsOnePrinterWithoutLabels)
{
    EXPECT_EQ(ParseTargetText("--host 127.0.0.9").target.host, "127.0.0.9");
    for (const char* text : {"", "q site=a", "q\nr", "--device"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseTargetText(text), UsageError);
    }
}

} // namespace
