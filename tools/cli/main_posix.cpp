#include "tools/cli/cli.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return tp7xx::cli::RunCli(arguments, {std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
