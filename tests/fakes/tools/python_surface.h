#pragma once
// The Python package asked in a python3 process of its own, over this build's library, for the
// tests that compare what every surface says (python_surface.py answers with one JSON line).
#include <string>

namespace tp7xx::test {

struct PythonRun {
    int exitStatus = -1;
    std::string out;
};

// Whether this build can run the package at all (Linux, with python3 and the native module).
bool PythonSurfaceRuns();

// `surface` "printer" or "fleet", `kind` "queue", "host" or "device".
PythonRun RunPythonSurface(const std::string& surface, const std::string& kind,
                           const std::string& name);

} // namespace tp7xx::test
