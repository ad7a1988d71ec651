// FLEETWARDEN_BENCH_EXIT, set only by the benchmark suite (scripts/bench):
//   paint   the program ends right after the main window's first paint;
//   listed  it ends right after the device list first shows the rows of a
//           search that found devices.
// Before it ends it prints "libraries N" (the shared libraries it mapped) on
// standard output. The exit skips every destructor, so what is measured is
// the way there and nothing after it.
#pragma once

// Installs the watch when the variable names one of the two points; does
// nothing otherwise.
void InstallBenchExit();
