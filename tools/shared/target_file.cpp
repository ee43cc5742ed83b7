/*
 * Turns written printer names, a whole targets file or one target's text, into FleetTarget values.
 * ReadTargetFile picks a format from the file name, and ParseTargetFile drops a byte order mark
 * and hands the text to ParseFileSd or to the line reader here. A line passes through CheckText,
 * SplitWords and ParseLine in that order, since each step relies on what the one before has
 * refused or split. TargetText writes the printer back in one canonical form, which serves as the
 * key for finding duplicates. Refusals travel as UsageError, and ParseLines puts the file name and
 * line number in front.
 */
#include "tools/shared/target_file.h"

#include "common/unicode.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/file_sd.h"
#include "tools/shared/input_files.h"
#include "tools/shared/wide_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

namespace tp7xx::cli {
namespace {

// SplitWords strips the quotes from the text, so the flag is what later tells "--host" in quotes,
// a queue name, from the bare option.
struct Word {
    std::string text;
    bool quoted = false; // a quoted word is never an option
};

// The carriage return counts as white space so that the last word of a CR LF line does not end in
// one.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of one line, up to a '#' that starts a word.
std::vector<Word> SplitWords(const std::string& line)
{
    // Quotes may open inside a word: site="hall 2" gives the single word site=hall 2, marked as
    // quoted.
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        // Tested only where a word starts, so a#b stays one word.
        if (line[i] == '#') {
            break;
        }
        Word word;
        while (i < line.size() && !IsSpace(line[i])) {
            if (line[i] != '"') {
                word.text += line[i++];
                continue;
            }
            word.quoted = true;
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    throw UsageError("a quote is not closed");
                }
                const char c = line[i++];
                if (c == '"') {
                    break;
                }
                // A backslash escapes only a quote or another backslash and otherwise stands for
                // itself: "a\b" keeps its backslash, while "a\\b" gives a\b as well.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word.text += line[i++];
                } else {
                    word.text += c;
                }
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// True for text that SplitWords and TakePrinter would read differently if it stood bare: nothing
// at all, a comment, an option, or several words.
bool NeedsQuotes(const std::string& text)
{
    if (text.empty() || text[0] == '#' || text.rfind("--", 0) == 0) {
        return true;
    }
    for (const char c : text) {
        if (IsSpace(c) || c == '"' || c == '\\') {
            return true;
        }
    }
    return false;
}

// The reverse of SplitWords for one word: a"b c becomes "a\"b c", which reads back as a"b c.
std::string Quoted(const std::string& text)
{
    if (!NeedsQuotes(text)) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The printer the first words name; `next` is left at the first word after it.
Target TakePrinter(const std::vector<Word>& words, std::size_t& next)
{
    Target target;
    // Needs at least one word; the callers turn away an empty list first.
    const Word& first = words[0];
    next = 1;
    if (first.quoted || first.text.rfind("--", 0) != 0) {
        target.queue = first.text;
        if (target.queue.empty()) {
            throw UsageError("the queue name is empty");
        }
        return target;
    }
    std::string option = first.text;
    std::string value;
    const std::size_t equals = option.find('=');
    // Splits at the first '=', so a value may hold more of them: --device=/tmp/a=b gives the path
    // /tmp/a=b.
    if (equals != std::string::npos) {
        value = option.substr(equals + 1);
        // A bare word starting with "--" is not taken as the value, so "--host --device x" is
        // refused for its missing value instead of naming a host "--device".
        option.resize(equals);
    } else if (words.size() > 1 && (words[1].quoted || words[1].text.rfind("--", 0) != 0)) {
        value = words[1].text;
        next = 2;
    } else if (option == "--host" || option == "--device") {
        throw UsageError(option + " needs a value");
    }
    // ParseHost is called for its refusal alone; the target keeps the text as written, not the
    // parsed address.
    if (option == "--host") {
        ParseHost(value);
        target.host = value;
    } else if (option == "--device") {
        if (value.empty()) {
            throw UsageError("--device needs a path");
        }
        target.device = value;
    } else {
        throw UsageError("'" + option +
                         "' is no printer (give QUEUE, --host HOST[:PORT] or "
                         "--device PATH)");
    }
    return target;
}

FleetTarget ParseLine(const std::vector<Word>& words, bool labelsAllowed)
{
    FleetTarget result;
    std::size_t next = 0;
    result.target = TakePrinter(words, next);
    result.text = TargetText(result.target);
    std::set<std::string> names;
    for (; next < words.size(); ++next) {
        const Word& word = words[next];
        const std::size_t equals = word.text.find('=');
        // Comes before the label checks so that a second printer such as --host=b, which also
        // holds an '=', is reported as a printer and not as a bad label name.
        if (!word.quoted && word.text.rfind("--", 0) == 0) {
            throw UsageError("a line names one printer; '" + word.text + "' starts another");
        }
        if (!labelsAllowed) {
            throw UsageError("'" + word.text + "' follows the printer; a target takes no labels");
        }
        if (equals == std::string::npos) {
            throw UsageError("'" + word.text +
                             "' is no label (write name=value) or a second "
                             "printer");
        }
        std::string name = word.text.substr(0, equals);
        if (!IsLabelName(name)) {
            throw UsageError("'" + name +
                             "' is no label name (letters, digits and _, not "
                             "starting with a digit or __)");
        }
        if (!names.insert(name).second) {
            throw UsageError("the label '" + name + "' is given twice");
        }
        // The value is everything after the first '=' and may be empty: "site=" gives the label
        // site with an empty value.
        result.labels.emplace_back(std::move(name), word.text.substr(equals + 1));
    }
    return result;
}

// Takes an unsigned char because bytes of 0x80 and up, parts of UTF-8 characters, would be
// negative in a signed char and pass for control characters. A line feed counts as one too;
// ParseLines never meets it, as getline has removed it.
bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r') || c == 0x7F; }

// Text people wrote: UTF-8 without control characters (a tab, and the carriage return of a
// line ended CR LF, are white space).
void CheckText(const std::string& text)
{
    if (!quor::common::IsUtf8(text.data(), text.size())) {
        throw UsageError("the text is not UTF-8");
    }
    const auto control = std::find_if(
        text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
    if (control != text.end()) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(*control));
        // The position is 1-based: a control character at index 4 is reported at byte 5.
        throw UsageError(std::string("the text holds a control character (") + code + " at byte " +
                         std::to_string(control - text.begin() + 1) + ")");
    }
}

constexpr const char* ByteOrderMark = "\xEF\xBB\xBF";

std::string WithoutByteOrderMark(const std::string& contents)
{
    return contents.rfind(ByteOrderMark, 0) == 0 ? contents.substr(3) : contents;
}

std::vector<FleetTarget> ParseLines(const std::string& contents, const std::string& fileName)
{
    std::vector<FleetTarget> targets;
    // Holds canonical texts, so "--host=h" and "--host h" collide although they are written
    // differently.
    std::set<std::string> seen;
    std::istringstream lines(contents);
    std::string line;
    // Blank and comment lines advance the number too, so it matches what an editor shows.
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        try {
            CheckText(line);
            const auto words = SplitWords(line);
            if (words.empty()) {
                continue;
            }
            FleetTarget target = ParseLine(words, true);
            if (!seen.insert(target.text).second) {
                // Thrown inside the try so that it gets the file and line prefix like the other
                // refusals. The first refused line ends the whole read; no partial list is
                // returned.
                throw UsageError(target.text + " is named on an earlier line too");
            }
            target.line = number;
            target.place = fileName + ":" + std::to_string(number);
            targets.push_back(std::move(target));
        } catch (const UsageError& error) {
            throw UsageError(fileName + ":" + std::to_string(number) + ": " + error.what());
        }
    }
    return targets;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // Without this test the iterator below would start before the beginning of a text shorter than
    // the tail.
    if (text.size() < tail.size()) {
        return false;
    }
    return std::equal(tail.begin(), tail.end(),
                      text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// A text of digits, dots and colons alone, with brackets for IPv6: an address nobody would name
// a queue by, so that file_sd may write it bare as Prometheus writes its targets.
bool IsNumericAddress(const std::string& text)
{
    std::wstring reason;
    quor::PrinterAddress address;
    if (text.empty() || !quor::ParsePrinterAddress(Wide(text), address, reason)) {
        return false;
    }
    const bool ipv6 = text[0] == '[' || address.host.find(L':') != std::wstring::npos;
    return ipv6 || std::all_of(address.host.begin(), address.host.end(),
                               [](wchar_t c) { return c == L'.' || (c >= L'0' && c <= L'9'); });
}

} // namespace

std::string TargetText(const Target& target)
{
    if (!target.host.empty()) {
        return "--host " + Quoted(target.host);
    }
    if (!target.device.empty()) {
        return "--device " + Quoted(target.device);
    }
    // The quotes keep a queue called --host a queue when the text is read back.
    return Quoted(target.queue);
}

bool IsLabelName(const std::string& name)
{
    // Spelled out as ASCII ranges, so the locale has no say in which letters pass.
    const auto isAlpha = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (name.empty() || !isAlpha(name[0]) || name.rfind("__", 0) == 0) {
        return false;
    }
    for (const char c : name) {
        if (!isAlpha(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

TargetFileFormat FormatOf(const std::string& path)
{
    // The case of the extension does not matter: fleet.YML is read as YAML.
    if (EndsWith(path, ".json")) {
        return TargetFileFormat::Json;
    }
    if (EndsWith(path, ".yml") || EndsWith(path, ".yaml")) {
        return TargetFileFormat::Yaml;
    }
    return TargetFileFormat::Lines;
}

std::vector<FleetTarget> ParseTargetFile(const std::string& contents, const std::string& fileName,
                                         TargetFileFormat format)
{
    // Removed before the format is looked at; in the line format the mark is valid UTF-8 and would
    // otherwise become part of the first word.
    const std::string text = WithoutByteOrderMark(contents);
    switch (format) {
    case TargetFileFormat::Json:
        return ParseFileSd(text, fileName, FileSdSyntax::Json);
    case TargetFileFormat::Yaml:
        return ParseFileSd(text, fileName, FileSdSyntax::Yaml);
    case TargetFileFormat::Lines:
        break;
    }
    return ParseLines(text, fileName);
}

std::vector<FleetTarget> ReadTargetFile(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = ReadInputFile(path, "targets file", MaxTargetFileBytes);
    // Built from the byte range, not from a C string, so a NUL stays in the text and CheckText can
    // refuse it.
    return ParseTargetFile(std::string(bytes.begin(), bytes.end()), path, FormatOf(path));
}

FleetTarget ParseTargetText(const std::string& text)
{
    CheckText(text);
    const auto words = SplitWords(text);
    // A text holding nothing but a comment, such as "# hall", ends here as well.
    if (words.empty()) {
        throw UsageError("the target is empty");
    }
    return ParseLine(words, false);
}

std::optional<std::string> TargetTextOf(const std::string& text)
{
    // Follows the same steps as ParseTargetText but turns a refusal into no value; exceptions
    // other than UsageError still pass through.
    try {
        CheckText(text);
        const auto words = SplitWords(text);
        if (words.empty()) {
            return std::nullopt;
        }
        return ParseLine(words, false).text;
    } catch (const UsageError&) {
        return std::nullopt;
    }
}

FleetTarget ParseFileSdTarget(const std::string& text)
{
    FleetTarget target;
    if (IsNumericAddress(text)) {
        target.target.host = text;
    } else if (text.rfind("--", 0) == 0) {
        return ParseTargetText(text);
    } else {
        // A text of its own in the file: the queue's whole name, spaces and all.
        if (text.empty()) {
            throw UsageError("the queue name is empty");
        }
        target.target.queue = text;
    }
    target.text = TargetText(target.target);
    return target;
}

std::string Shown(const std::string& text)
{
    constexpr std::size_t MaxShown = 120;
    std::string shown;
    std::size_t end = std::min(text.size(), MaxShown);
    // Never half a character.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            shown += code;
        } else {
            shown += text[i];
        }
    }
    // The count is the full length of the input in bytes, before any escapes were added.
    if (end < text.size()) {
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return shown;
}

} // namespace tp7xx::cli
