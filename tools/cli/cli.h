#pragma once
// The whole tp7xx program behind one function, so that tests can run it in-process with their
// own streams. Arguments are UTF-8.
#include <ostream>
#include <string>
#include <vector>

namespace quor::lcl {
class ISetupApi;
}

namespace tp7xx::cli {

struct Streams {
    std::ostream& out;
    std::ostream& err;
    // Whether err is a terminal: progress is drawn as a bar then, as plain lines otherwise.
    bool errIsTerminal = false;
};

// What the program asks about connected USB printers; the system's unless a test hands in its
// own device tree.
struct Environment {
    quor::lcl::ISetupApi* setupApi = nullptr;
};

// Exit status: 0 success, 1 the printer gave no result, 2 wrong usage.
int RunCli(const std::vector<std::string>& arguments, Streams streams,
           Environment environment = {});

} // namespace tp7xx::cli
