// The files the tool sends are checked before anything reaches a printer.
#include "tools/shared/cli_errors.h"
#include "tools/shared/input_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using tp7xx::cli::ReadInputFile;
using tp7xx::cli::ReadRecordFile;
using tp7xx::cli::UsageError;
using Bytes = std::vector<std::uint8_t>;

// The temporary stream closes at the end of its statement, so the content is on disk before the
// path is returned. A repeated name replaces the earlier file, which lets the cases below reuse
// "bad".
std::string FileWith(const std::string& name, const std::string& content)
{
    const std::string path = testing::TempDir() + "tp7xx-input-" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

// Catches UsageError alone: another exception escapes and fails the test. When the read succeeds,
// the returned marker holds none of the reasons looked for, so a missing refusal fails as well.
std::string Refusal(const std::function<void()>& read)
{
    try {
        read();
    } catch (const UsageError& error) {
        return error.what();
    }
    return "(nothing refused)";
}

TEST(InputFiles, WhatCannotBeSentIsRefusedWithItsReason)
{
    const std::string missing = testing::TempDir() + "tp7xx-input-missing";
    const std::string empty = FileWith("empty", "");
    // One byte past the limit of 100; the file "fits" below holds exactly 100 and must be
    // accepted.
    const std::string large = FileWith("large", std::string(101, 'x'));
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {missing, "cannot be read"},
        {testing::TempDir(), "is a folder, not a file"},
        {empty, "is empty"},
        {large, "holds 101 bytes; at most 100 can be sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string message = Refusal([&] { ReadInputFile(c.path, "print file", 100); });
        // rfind from position 0 can match only at the start, so the message must open with the
        // file's role and its quoted path.
        EXPECT_EQ(message.rfind("print file '" + c.path + "'", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_EQ(ReadInputFile(FileWith("fits", std::string(100, 'y')), "print file", 100),
              Bytes(100, 'y'));
}

TEST(InputFiles, ARecordIsItsBytesOrTheirHexText)
{
    std::string hex;
    for (int i = 0; i < 61; ++i) {
        // Separators vary on purpose: nothing before the first pair, a newline before pairs 16, 32
        // and 48, a space before the others. For i = 16 this appends a newline and "a6", which
        // must read as 0xA6.
        hex += (i % 16 == 0 && i != 0 ? "\n" : (i == 0 ? "" : " ")) + std::string("a") +
               static_cast<char>('0' + i % 10);
    }
    Bytes expected;
    for (int i = 0; i < 61; ++i) {
        expected.push_back(static_cast<std::uint8_t>(0xA0 + i % 10));
    }
    EXPECT_EQ(ReadRecordFile(FileWith("hex", hex + "\n"), "record file", 61), expected);
    EXPECT_EQ(ReadRecordFile(FileWith("binary", std::string(61, '\x07')), "record file", 61),
              Bytes(61, 7));

    struct Case {
        std::string content;
        const char* reason;
    };
    // One raw byte too few, too few hex pairs, a lone digit after 61 good pairs, and a pair that
    // is not hex.
    const Case cases[] = {
        {std::string(60, '\x07'), "holds 60 bytes"},
        {"01 02 03\n", "holds hex text of 3 bytes"},
        {hex + " 0", "bytes"},
        {hex + " zz", "bytes"},
    };
    for (const auto& c : cases) {
        const std::string message =
            Refusal([&] { ReadRecordFile(FileWith("bad", c.content), "record file", 61); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find("a record is exactly 61 bytes"), std::string::npos) << message;
    }
}

} // namespace
