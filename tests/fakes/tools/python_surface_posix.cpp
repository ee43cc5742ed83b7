#include "fakes/tools/python_surface.h"

#include "fakes/shell_command.h"

namespace tp7xx::test {
namespace {

// One word for the shell, whatever the text holds.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

bool PythonSurfaceRuns()
{
#ifdef TP7XX_PYTHON_SURFACE
    return true;
#else
    return false;
#endif
}

PythonRun RunPythonSurface(const std::string& surface, const std::string& kind,
                           const std::string& name)
{
#ifdef TP7XX_PYTHON_SURFACE
    // The environment the package's own tests run in: the package from its source folder, this
    // build's library, the sanitizer's runtime first where the library was built with it.
    const std::string command = std::string("env PYTHONDONTWRITEBYTECODE=1 ") +
                                "PYTHONPATH=" + Quoted(TP7XX_PYTHON_SOURCE) + " " +
                                "TP7XX_LIBRARY=" + Quoted(TP7XX_PYTHON_LIBRARY) + " " +
                                TP7XX_PYTHON_PRELOAD + " " + Quoted(TP7XX_PYTHON) + " " +
                                Quoted(TP7XX_PYTHON_SURFACE) + " " + Quoted(surface) + " " +
                                Quoted(kind) + " " + Quoted(name) + " 2>&1";
    const ShellRun run = RunShell(command);
    return {run.exitStatus, run.out};
#else
    return {-1, "the Python package does not run in this build"};
#endif
}

} // namespace tp7xx::test
