#include "tools/cli/cli.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    // RunCli reports every exception; this is for one that cannot be caught there (thrown from a
    // destructor during unwinding): a message and exit status 1, never an abort.
    std::set_terminate([] {
        std::fputs("tp7xx: unexpected error, the program had to stop\n", stderr);
        std::_Exit(1);
    });
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return tp7xx::cli::RunCli(arguments, {std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
