// The process frame: entry, start-up and shutdown of the runtime.
#pragma once

#include <string>

namespace qelm {

// The process entry; returns the exit code.
int HostMain(int argc, char** argv);

// The entry's steps up to the event loop for an executable at `executable`:
// paths, configuration, single instance, current directory, title disc,
// window, start-up and full screen. Returns 1 when the window is up, 0 when
// the process is to end, kStartFailed when a configuration value makes the
// start impossible (after its message; the process then exits with code 1).
inline constexpr int kStartFailed = -1;
int StartHost(const std::string& executable);

// Start-up of the runtime after the window exists, and its shutdown.
int InitSystem();
int ExitSystem();

// The end of the process cannot hang: once enabled (the process entry does
// so), a termination signal, a script's exit and the start of ExitSystem arm
// a deadline after which the process ends by the alarm signal, whatever its
// shutdown is still waiting for. A termination signal is passed on to the
// handler that was installed before (the window system's, which asks the
// window to close).
inline constexpr unsigned kShutdownGraceSeconds = 15;
void EnableShutdownDeadline(unsigned seconds);
void ArmShutdownDeadline();

// 0 pauses the run (script threads, media, the script clock), 1 resumes it.
void ActivateSystem(int active);

}  // namespace qelm
