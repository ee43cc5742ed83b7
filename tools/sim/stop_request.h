#pragma once
// Ctrl-C and termination requests, turned into a flag the main loop polls.
namespace tp7xx::sim::program {

void InstallStopHandlers();
bool StopRequested();

} // namespace tp7xx::sim::program
