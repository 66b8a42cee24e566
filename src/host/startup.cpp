#include "host/startup.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include "core/config.h"
#include "core/host_messages.h"
#include "graphics/blitter_objects.h"
#include "graphics/graphics_run.h"
#include "graphics/lookup_tables.h"
#include "host/builtin_families.h"
#include "host/main_window.h"
#include "host/run_control.h"
#include "host/script_clock.h"
#include "host/single_instance.h"
#include "host/title_disc.h"
#include "library/random.h"
#include "media/cd_audio.h"
#include "media/input_devices.h"
#include "media/midi_player.h"
#include "media/sound_slots.h"
#include "media/video_player.h"
#include "net/net.h"
#include "platform/sdl_input.h"
#include "platform/sdl_window.h"
#include "vm/builtins.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {

namespace {

volatile sig_atomic_t g_deadline_seconds = 0;  // 0: no deadline
struct sigaction g_previous_term {};

void OnTerminate(int signal_number) {
  ArmShutdownDeadline();
  const auto previous = g_previous_term;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal_number, nullptr, nullptr);
  } else if (previous.sa_handler == SIG_DFL) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
  } else if (previous.sa_handler != SIG_IGN && previous.sa_handler) {
    previous.sa_handler(signal_number);
  }
}

// A script's exit asks the window to close, with the deadline armed from
// that moment.
void CloseWithDeadline() {
  ArmShutdownDeadline();
  PostMainWindowMessage(kWmClose, 0, 0);
}

}  // namespace

void EnableShutdownDeadline(unsigned seconds) {
  g_deadline_seconds = static_cast<sig_atomic_t>(seconds);
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &g_previous_term);
}

void ArmShutdownDeadline() {
  if (g_deadline_seconds > 0) ::alarm(static_cast<unsigned>(g_deadline_seconds));
}

// Subsystems that are not part of the build yet have their step named here
// in its place, so each call goes in where it belongs when it lands.

int InitSystem() {
  const HostConfig& c = Config();
  InstallAllBuiltins();
  // The tables build beside the window and the device steps, which read
  // none of them. StartHost has begun the build already, before the window.
  StartLookupTables();
  if (c.net) NetStart(kNetVersion);
  if (c.draw) CreateDirectDraw();
  if (c.sound) InitDirectSound();
  if (c.music) InitDirectMusic();
  if (c.input)
    InitDirectInput();
  else
    StartWin32Input();
  FinishLookupTables();
  if (c.cd) InitCdAudio();
  AllocExternalData(c.heap_size);
  ResetRun();
  ClearThreadTable();
  BuildColorDistanceTables();
  SeedRandom(TickCount());
  SetClientCursorVisible(true);  // the client-area cursor: the arrow
  return 1;
}

int ExitSystem() {
  ArmShutdownDeadline();
  const HostConfig& c = Config();
  MediaStop();
  StopAllThreads();
  TeardownRun();
  FreeExternalData();
  if (c.cd) ExitCdAudio();
  if (c.input)
    ReleaseDirectInput();
  else
    ReleaseJoysticks();
  if (c.music) ReleaseDirectMusic();
  if (c.sound) ReleaseDirectSound();
  if (c.draw) ReleaseDirectDraw();
  if (c.net) NetCleanup();
  FreeLookupTables();
  return 1;
}

void ActivateSystem(int active) {
  if (!active) {
    for (int n = 0; n < kThreadCount; ++n) SuspendScriptThread(n);
    MediaPause(1);
    SoundPause(kAllSoundSlots);
    MidiPause();
    CdSetPause(1);
    PauseScriptClock(1);
    return;
  }
  PauseScriptClock(0);
  CdSetPause(0);
  MidiReplay();
  SoundReplay(kAllSoundSlots);
  MediaPause(0);
  for (int n = 0; n < kThreadCount; ++n) ResumeScriptThread(n);
}

namespace {

int StartHostSteps(const std::string& executable) {
  ChooseBlitter();  // the MMX class when the processor has MMX
  ConnectHostServices();
  InitPaths(executable);
  ReadConfig(Paths().config_file);
  if (!CheckConfig(Paths().config_file)) return kStartFailed;
  HostConfig& c = Config();
  if (c.execute.empty()) c.execute = DefaultExecute(Paths().exe_name);
  SetRaiseWindowHandler(BringMainWindowToFront);
  if (!c.multiple_running && !AcquireSingleInstance("QELM_MUTEX")) return 0;
  if (chdir(Paths().exe_dir.c_str()) != 0) return 0;
  if (!WaitForTitleDisc()) return 0;
  if (!CreateMainWindow()) return 0;
  InitSystem();
  if (c.full_screen == 1) SetFullScreen(1);
  return 1;
}

}  // namespace

int StartHost(const std::string& executable) {
  // The tables read nothing of the configuration or the window: their build
  // runs beside everything up to the end of the device steps.
  StartLookupTables();
  const int started = StartHostSteps(executable);
  if (started != 1) FreeLookupTables();  // no run: the build ends here
  return started;
}

int HostMain(int, char**) {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const int started = StartHost(n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./qelm"));
  // After the window system's handlers are in place (it installs them at
  // start-up), so that a termination signal still closes the window first.
  if (started == 1) {
    EnableShutdownDeadline(kShutdownGraceSeconds);
    SetCloseRequestHook(CloseWithDeadline);
  }
  const int code = started == 1 ? RunMessageLoop() : started == kStartFailed ? 1 : 0;
  ArmShutdownDeadline();
  StopVideo();
  ReleaseSingleInstance();
  FreeBlitter();
  return code;
}

}  // namespace qelm
