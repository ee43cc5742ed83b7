// A second process for the lock's tests: takes the lock for a queue name and holds it for a
// while. The queue name comes hex-encoded (its UTF-8 bytes), so that backslashes, spaces and
// quotes survive every command line unchanged.
//
// lock_holder [--event-peer=open|create] <hex of the UTF-8 queue name> <hold ms> <wait ms>
//             [<rounds> <record file> <id> <first wait ms>]
//
// With --event-peer it takes the lock as a program of another make does that knows only the
// event (Windows; see event_peer.h): "open" opens the existing event asking for full access,
// "create" makes it first with a null DACL. It says "error <what>" and ends with 3 when the
// system refuses it the event.
//
// It says "ready" before it first asks for the lock. One round: says "locked" (or "failed" when
// the wait ran out) and holds the lock for hold ms. Several rounds: takes and holds the lock
// that many times (the first time waiting up to first wait ms, so that every holder of a test
// can be started before any begins) and then says "done <busy> <overlaps>": how many rounds
// found the lock taken until the wait ran out, and how many found another holder's id in the
// record file (8 bytes, zero when nobody holds the lock), which every round checks and writes
// while it holds the lock.
#include "common/exception.h"
#include "common/unicode.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/tp_exception.h"
#include "lock/event_peer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::EventPeerKind;

// Who takes the lock: this library (no peer kind) or a program that knows only the event.
std::optional<EventPeerKind> peer;

// The lock held while the object lives; null when it stayed taken for wait ms. Raises the
// library's errors, and std::runtime_error when the system refuses a peer the event.
std::shared_ptr<void> TakeLock(const quor::lcl::DeviceInfo& printer, std::uint32_t wait)
{
    if (peer) {
        return tp7xx::test::TakeAsEventPeer(printer.printerName, *peer, wait);
    }
    try {
        return std::make_shared<PrinterAccessSynchronizer>(printer, wait);
    } catch (const quor::lcl::PrinterBuzyException&) {
        return nullptr;
    }
}

std::string FromHex(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    }
    return bytes;
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::uint64_t ReadRecord(std::FILE* record)
{
    std::uint64_t holder = 0;
    std::fseek(record, 0, SEEK_SET);
    return std::fread(&holder, sizeof holder, 1, record) == 1 ? holder : ~0ULL;
}

void WriteRecord(std::FILE* record, std::uint64_t holder)
{
    std::fseek(record, 0, SEEK_SET);
    std::fwrite(&holder, sizeof holder, 1, record);
    std::fflush(record);
}

// One round of several: true when the lock was taken; overlaps counts what the record showed.
bool HoldOnce(const quor::lcl::DeviceInfo& printer, std::uint32_t wait,
              std::chrono::milliseconds hold, std::FILE* record, std::uint64_t id, int& overlaps)
{
    try {
        const std::shared_ptr<void> lock = TakeLock(printer, wait);
        if (!lock) {
            return false;
        }
        overlaps += ReadRecord(record) != 0 ? 1 : 0;
        WriteRecord(record, id);
        std::this_thread::sleep_for(hold);
        overlaps += ReadRecord(record) != id ? 1 : 0;
        WriteRecord(record, 0);
        return true;
    } catch (const quor::common::Exception&) {
        return false;
    } catch (const std::runtime_error&) {
        return false;
    }
}

int HoldRounds(const quor::lcl::DeviceInfo& printer, char** argv, std::uint32_t wait,
               std::chrono::milliseconds hold)
{
    const int rounds = std::atoi(argv[4]);
    std::FILE* record = std::fopen(argv[5], "r+b");
    if (record == nullptr) {
        std::fprintf(stderr, "lock_holder: cannot open %s\n", argv[5]);
        return 2;
    }
    std::setvbuf(record, nullptr, _IONBF, 0);
    const std::uint64_t id = std::strtoull(argv[6], nullptr, 10);
    const auto firstWait = static_cast<std::uint32_t>(std::atoi(argv[7]));
    int busy = 0;
    int overlaps = 0;
    for (int round = 0; round < rounds; ++round) {
        busy +=
            HoldOnce(printer, round == 0 ? firstWait : wait, hold, record, id, overlaps) ? 0 : 1;
    }
    std::fclose(record);
    Say("done " + std::to_string(busy) + " " + std::to_string(overlaps));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]).rfind("--event-peer=", 0) == 0) {
        const std::string kind = std::string(argv[1]).substr(13);
        peer = kind == "create" ? EventPeerKind::Creating : EventPeerKind::Opening;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc != 4 && argc != 8) {
        std::fprintf(stderr, "usage: lock_holder [--event-peer=open|create] <hex queue name> "
                             "<hold ms> <wait ms> [<rounds> <record file> <id> <first wait ms>]\n");
        return 2;
    }
    const std::string name = FromHex(argv[1]);
    const auto hold = std::chrono::milliseconds(std::atoi(argv[2]));
    const auto wait = static_cast<std::uint32_t>(std::atoi(argv[3]));
    const quor::lcl::DeviceInfo printer(quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720,
                                        L"", quor::common::Utf8ToWide(name.data(), name.size()));
    Say("ready");
    if (argc == 8) {
        return HoldRounds(printer, argv, wait, hold);
    }
    try {
        const std::shared_ptr<void> lock = TakeLock(printer, wait);
        if (!lock) {
            Say("failed");
            return 1;
        }
        Say("locked");
        std::this_thread::sleep_for(hold);
    } catch (const quor::common::Exception& error) {
        Say("failed");
        return 1;
    } catch (const std::runtime_error& error) {
        Say(std::string("error ") + error.what());
        return 3;
    }
    return 0;
}
