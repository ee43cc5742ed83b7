// A second process for the lock's tests: takes the lock for a queue name, says "locked" on its
// output and holds the lock for a while. The queue name comes hex-encoded (its UTF-8 bytes), so
// that backslashes, spaces and quotes survive every command line unchanged.
//
// lock_holder <hex of the UTF-8 queue name> <hold ms> [<wait ms>]
#include "common/exception.h"
#include "common/unicode.h"
#include "lcl/printer_access_synchronizer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string FromHex(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: lock_holder <hex queue name> <hold ms> [<wait ms>]\n");
        return 2;
    }
    const std::string name = FromHex(argv[1]);
    const auto hold = std::chrono::milliseconds(std::atoi(argv[2]));
    const auto wait = static_cast<std::uint32_t>(argc > 3 ? std::atoi(argv[3]) : 5000);
    try {
        const quor::lcl::DeviceInfo printer(quor::lcl::QUOR_VID_QUOR,
                                            quor::lcl::QUOR_PID_TAGPRESS_720, L"",
                                            quor::common::Utf8ToWide(name.data(), name.size()));
        quor::lcl::PrinterAccessSynchronizer lock(printer, wait);
        std::printf("locked\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(hold);
    } catch (const quor::common::Exception& error) {
        std::printf("failed\n");
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
