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

class Clock;
class Interruption;

struct Streams {
    std::ostream& out;
    std::ostream& err;
    // Whether err is a terminal: progress is drawn as a bar then, as plain lines otherwise.
    bool errIsTerminal = false;
};

// What the program asks of the world besides the printers; the system's unless a test hands in
// its own.
struct Environment {
    // Connected USB printers: the system's setup interface when null.
    quor::lcl::ISetupApi* setupApi = nullptr;
    // Ctrl-C: when null, the program's own, fed by the system's signals; a test's otherwise.
    Interruption* interruption = nullptr;
    // Time for watch: the system clock when null.
    Clock* clock = nullptr;
};

// Exit status: 0 success, 1 the printer gave no result (or something failed), 2 wrong usage.
// Nothing escapes: every error ends as one of these with a message.
int RunCli(const std::vector<std::string>& arguments, Streams streams,
           Environment environment = {});

} // namespace tp7xx::cli
