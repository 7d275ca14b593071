#pragma once
// Stopping kelvo-sim from outside: SIGTERM/SIGINT on POSIX, Ctrl+C, Ctrl+Break and closing
// the console window on Windows. The handler only raises a flag the serve loop polls.
namespace kelvo::sim {

void InstallStopHandlers();
bool StopRequested();

} // namespace kelvo::sim
