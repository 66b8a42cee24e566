// The process frame: entry, start-up and shutdown of the runtime.
#pragma once

namespace qelm {

// The process entry; returns the exit code.
int HostMain(int argc, char** argv);

// Start-up of the runtime after the window exists, and its shutdown.
int InitSystem();
int ExitSystem();

}  // namespace qelm
