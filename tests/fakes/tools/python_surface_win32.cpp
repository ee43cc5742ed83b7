#include "fakes/tools/python_surface.h"

namespace tp7xx::test {

// The package's tests run on Linux only: no Python beside Wine.
bool PythonSurfaceRuns() { return false; }

PythonRun RunPythonSurface(const std::string&, const std::string&, const std::string&)
{
    return {-1, "the Python package does not run under Wine"};
}

} // namespace tp7xx::test
