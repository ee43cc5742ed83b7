// From /proc/self/stat (CPU ticks, sizes, start in ticks after boot), /proc/stat (the boot's Unix
// time), /proc/self/fd and the descriptor limit, as Prometheus' client libraries read them.
#include "tools/exporter/core/process_figures.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tp7xx::exporter {
namespace {

// The fields after "(comm)", whose name may hold blanks and parentheses.
std::vector<std::string> StatFields()
{
    std::ifstream file("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = line.rfind(')');
    std::vector<std::string> fields;
    if (end == std::string::npos) {
        return fields;
    }
    std::istringstream rest(line.substr(end + 1));
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

double BootTime()
{
    std::ifstream file("/proc/stat");
    for (std::string key; file >> key;) {
        if (key == "btime") {
            double seconds = 0;
            file >> seconds;
            return seconds;
        }
        file.ignore(1 << 20, '\n');
    }
    return 0;
}

std::uint64_t OpenDescriptors()
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return 0;
    }
    std::uint64_t count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(folder);
    return count > 0 ? count - 1 : 0; // not the one that read the folder
}

std::uint64_t Field(const std::vector<std::string>& fields, std::size_t index)
{
    // Numbered as in proc(5): state is field 3, the first after the name.
    return index - 3 < fields.size() ? std::stoull(fields[index - 3]) : 0;
}

} // namespace

ProcessFigures ReadProcessFigures()
{
    ProcessFigures figures;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const long page = sysconf(_SC_PAGESIZE);
    try {
        const std::vector<std::string> fields = StatFields();
        figures.cpuSeconds = static_cast<double>(Field(fields, 14) + Field(fields, 15)) / ticks;
        figures.virtualBytes = Field(fields, 23);
        figures.residentBytes = Field(fields, 24) * static_cast<std::uint64_t>(page);
        figures.startTimeSeconds = BootTime() + static_cast<double>(Field(fields, 22)) / ticks;
    } catch (const std::exception&) {
        // A figure /proc did not give stays 0.
    }
    figures.openFds = OpenDescriptors();
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        figures.maxFds = limit.rlim_cur;
    }
    return figures;
}

} // namespace tp7xx::exporter
