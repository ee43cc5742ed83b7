#include "tools/cli/target_file.h"

#include "common/unicode.h"
#include "tools/cli/cli_errors.h"

#include <fstream>
#include <set>
#include <sstream>

namespace tp7xx::cli {
namespace {

// A word counts as quoted as soon as any part of it was in quotes.
struct Word {
    std::string text;
    bool quoted = false; // a quoted word is never an option
};

// Carriage return counts as space, so lines ending in CR LF read the same as lines ending in LF.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of one line, up to a '#' that starts a word.
std::vector<Word> SplitWords(const std::string& line)
{
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        // Reached only at the start of a word, so "a#b" remains one word.
        if (line[i] == '#') {
            break;
        }
        Word word;
        // Plain and quoted parts that touch form one word: site="Hall 2" becomes the text
        // site=Hall 2.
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
                // A backslash escapes only a quote or another backslash. Before anything else it
                // stays as written, so a quoted "C:\dir" keeps it.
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

// Mirrors SplitWords and TakePrinter: true for text that would be lost, split, or taken for a
// comment or an option if written bare. A change to the word rules has to be made here too.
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

bool IsLabelName(const std::string& name)
{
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

// The printer the first words name; `next` is left at the first word after it.
Target TakePrinter(const std::vector<Word>& words, std::size_t& next)
{
    Target target;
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
    if (equals != std::string::npos) {
        value = option.substr(equals + 1);
        option.resize(equals);
    } else if (words.size() > 1 && (words[1].quoted || words[1].text.rfind("--", 0) != 0)) {
        value = words[1].text;
        next = 2;
    } else if (option == "--host" || option == "--device") {
        throw UsageError(option + " needs a value");
    }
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
    // Built from the parsed target and not from the line, so "--host=X" and "--host X" get the
    // same text.
    result.text = TargetText(result.target);
    std::set<std::string> names;
    for (; next < words.size(); ++next) {
        const Word& word = words[next];
        const std::size_t equals = word.text.find('=');
        // Tested before the label rules, so a second printer option gets its own message even
        // where labels are not allowed.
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
        // Splits at the first '=': note=a=b gives the name "note" and the value "a=b". The value
        // may be empty.
        std::string name = word.text.substr(0, equals);
        if (!IsLabelName(name)) {
            throw UsageError("'" + name +
                             "' is no label name (letters, digits and _, not "
                             "starting with a digit or __)");
        }
        // The set takes a copy of the name, which is moved into the labels afterwards.
        if (!names.insert(name).second) {
            throw UsageError("the label '" + name + "' is given twice");
        }
        result.labels.emplace_back(std::move(name), word.text.substr(equals + 1));
    }
    return result;
}

void CheckUtf8(const std::string& text)
{
    if (!quor::common::IsUtf8(text.data(), text.size())) {
        throw UsageError("the text is not UTF-8");
    }
}

} // namespace

std::string TargetText(const Target& target)
{
    // TakePrinter fills the field of the form it read, so the first non-empty one is the target;
    // the queue is the remaining case.
    if (!target.host.empty()) {
        return "--host " + Quoted(target.host);
    }
    if (!target.device.empty()) {
        return "--device " + Quoted(target.device);
    }
    return Quoted(target.queue);
}

std::vector<FleetTarget> ParseTargetFile(const std::string& contents, const std::string& fileName)
{
    std::vector<FleetTarget> targets;
    std::set<std::string> seen;
    std::istringstream lines(contents);
    std::string line;
    // Blank and comment lines are counted too, so the number matches what an editor shows.
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        try {
            // Checked before parsing, because later messages repeat parts of the line.
            CheckUtf8(line);
            const auto words = SplitWords(line);
            if (words.empty()) {
                continue;
            }
            FleetTarget target = ParseLine(words, true);
            // Compares spellings, not printers: one printer named once by queue and once by host
            // counts as two targets.
            if (!seen.insert(target.text).second) {
                throw UsageError(target.text + " is named on an earlier line too");
            }
            target.line = number;
            targets.push_back(std::move(target));
        } catch (const UsageError& error) {
            // Gives, for example, "fleet.txt:3: a quote is not closed". The first faulty line ends
            // the parse, and no targets are returned.
            throw UsageError(fileName + ":" + std::to_string(number) + ": " + error.what());
        }
    }
    return targets;
}

std::vector<FleetTarget> ReadTargetFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw UsageError("cannot read the targets file '" + path + "'");
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    // Only a read error on the file counts. Copying an empty file sets the fail bit of `contents`,
    // which is not tested, so such a file gives no targets and no error.
    if (file.bad()) {
        throw UsageError("cannot read the targets file '" + path + "'");
    }
    return ParseTargetFile(contents.str(), path);
}

FleetTarget ParseTargetText(const std::string& text)
{
    CheckUtf8(text);
    // SplitWords does not treat a newline as space, so it would otherwise end up inside a word.
    if (text.find('\n') != std::string::npos) {
        throw UsageError("a target is one line");
    }
    const auto words = SplitWords(text);
    // Also true for text that holds nothing but spaces or a comment.
    if (words.empty()) {
        throw UsageError("the target is empty");
    }
    return ParseLine(words, false);
}

} // namespace tp7xx::cli
