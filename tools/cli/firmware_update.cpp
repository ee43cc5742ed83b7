// firmware-update: one firmware block per FILE, in order. A block's header and its data belong
// together (the printer waits for the data the header announced), so Ctrl-C is taken between
// blocks only: the first one lets the block in flight finish and stops before the next; a second
// one ends the program at once and says how to get the printer back.
#include "tools/shared/cli_errors.h"
#include "tools/cli/commands.h"
#include "tools/shared/input_files.h"
#include "tools/cli/progress_reporter.h"
#include "tools/shared/terminal_text.h"

#include "route/route_device.h"

#include <optional>

namespace tp7xx::cli {
namespace {

using Json = nlohmann::ordered_json;

struct Block {
    std::string file;
    std::vector<std::uint8_t> data;
    std::uint32_t value = 0;
};

// Pairs each file with its value and reads them all up front, so that an unreadable third file is
// found before the first block is sent.
std::vector<Block> ReadBlocks(const std::vector<std::string>& files,
                              const std::vector<std::string>& values)
{
    // None or one value fits whatever number of files; three files with two values are refused,
    // since nothing would tell which file goes without.
    if (values.size() > 1 && values.size() != files.size()) {
        throw UsageError("give --value once for every block or once per FILE (" +
                         std::to_string(files.size()) + " files, " + std::to_string(values.size()) +
                         " values)");
    }
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Without --value each block gets 0; a single value serves all blocks, and otherwise the
        // value at the file's own position is taken.
        const std::string valueText = values.empty() ? "0" : values[values.size() == 1 ? 0 : i];
        Block block;
        block.file = files[i];
        // The upper bound is the largest 32-bit number, so the cast loses nothing.
        block.value = static_cast<std::uint32_t>(ParseNumber(valueText, "--value", 0, 0xFFFFFFFFu));
        block.data = ReadInputFile(files[i], "firmware file");
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string BlockName(std::size_t index, std::size_t count)
{
    return "block " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// Prepares both texts ahead of the block, because the handler can only write words that are ready
// when the signal comes.
void SayWhatCtrlCDoes(std::size_t index, std::size_t count, const std::string& printer)
{
    const std::string block = BlockName(index, count);
    ScopedInterruptHandler::SetWords(
        "\ntp7xx: Ctrl-C: finishing " + block +
            " (its header and data belong together), then stopping; press Ctrl-C again to stop "
            "at once\n",
        "\ntp7xx: firmware-update on " + printer + ": stopped at once in " + block +
            ". The printer may be waiting for the rest of that block, and other commands time out "
            "until it is switched off and on. Switch it off and on, then run the firmware update "
            "again.\n");
}

} // namespace

int UpdateFirmware(Context& context, Target target, const std::vector<std::string>& positionals,
                   const FirmwareUpdateOptions& options)
{
    const auto files = TakeArguments(target, positionals, {"FILE"}, false, true);
    context.printer = target.Describe();
    const std::vector<Block> blocks = ReadBlocks(files, options.values);
    const auto delayMs =
        static_cast<std::uint32_t>(ParseNumber(options.delayMs, "--delay", 0, 60000));
    quor::native::UsbPrinter device(UsbPrinterOf(target, context.setupApi));

    std::optional<ScopedInterruptHandler> handler;
    if (context.systemInterrupts) {
        handler.emplace(context.interruption);
    }
    Json sent = Json::array();
    std::size_t next = 0;
    for (; next < blocks.size() && !context.interruption.Requested(); ++next) {
        const Block& block = blocks[next];
        SayWhatCtrlCDoes(next, blocks.size(), context.printer);
        const std::string label = blocks.size() > 1 ? BlockName(next, blocks.size()) + ": " : "";
        ProgressReporter reporter(context.err, context.errIsTerminal, block.data, label);
        device.ReportTo(&reporter);
        if (options.pbb) {
            device.SendPbbFw(block.data, block.value);
        } else {
            device.WriteFwData(delayMs, block.data, block.value);
        }
        device.ReportTo(nullptr);
        sent.push_back(
            Json{{"file", block.file}, {"bytes", block.data.size()}, {"value", block.value}});
        if (!context.json) {
            context.out << "sent "
                        << (blocks.size() > 1 ? BlockName(next, blocks.size()) + ", " : "") << "a "
                        << (options.pbb ? "PBB " : "") << "firmware block of " << block.data.size()
                        << " bytes (value " << block.value << ")\n"
                        << std::flush;
        }
    }
    const bool complete = next == blocks.size();
    if (context.json) {
        context.WriteJson(Json{{"complete", complete}, {"blocks", blocks.size()}, {"sent", sent}});
    }
    if (complete) {
        return ExitSuccess;
    }
    context.err << "tp7xx: firmware-update on " << ShownText(context.printer)
                << ": stopped on Ctrl-C after " << next << " of " << blocks.size()
                << " blocks; the next block was not sent, and "
                << "the printer has every block it was sent in full. Run the update again from "
                << "block " << next + 1 << ".\n";
    return ExitNoResult;
}

} // namespace tp7xx::cli
