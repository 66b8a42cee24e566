#include "host/startup.h"

#include <unistd.h>

#include <climits>

#include "graphics/blitter_objects.h"
#include "graphics/graphics_run.h"
#include "host/config.h"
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

// Subsystems that are not part of the build yet have their step named here
// in its place, so each call goes in where it belongs when it lands.

int InitSystem() {
  const HostConfig& c = Config();
  InstallAllBuiltins();
  InitLookupTables();
  if (c.net) NetStart(kNetVersion);
  if (c.draw) CreateDirectDraw();
  if (c.sound) InitDirectSound();
  if (c.music) InitDirectMusic();
  if (c.input)
    InitDirectInput();
  else
    JoystickAxisCalibration();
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

int StartHost(const std::string& executable) {
  ChooseBlitter();  // before anything else: the MMX class when the processor has MMX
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

int HostMain(int, char**) {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const int started = StartHost(n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./qelm"));
  const int code = started == 1 ? RunMessageLoop() : started == kStartFailed ? 1 : 0;
  StopVideo();
  ReleaseSingleInstance();
  FreeBlitter();
  return code;
}

}  // namespace qelm
