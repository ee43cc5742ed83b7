#include "common/unicode.h"
#include "tools/cli/cli.h"

#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

// The narrow argv of a Windows program is in the ANSI code page; queue names and paths may hold
// any character, so the arguments are taken from the wide command line as UTF-8.
std::vector<std::string> Utf8Arguments()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(quor::common::WideToUtf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

} // namespace

int main()
{
    // RunCli reports every exception; this is for one that cannot be caught there (thrown from a
    // destructor during unwinding): a message and exit status 1, never an abort.
    std::set_terminate([] {
        std::fputs("tp7xx: unexpected error, the program had to stop\n", stderr);
        std::_Exit(1);
    });
    SetConsoleOutputCP(CP_UTF8);
    const bool terminal = _isatty(_fileno(stderr)) != 0;
    return tp7xx::cli::RunCli(Utf8Arguments(), {std::cout, std::cerr, terminal});
}
