#include "host/run_control.h"

#include "compiler/export_table.h"
#include "effects/grid_effects.h"
#include "effects/p3d/p3d.h"
#include "graphics/fonts.h"
#include "graphics/graphics_run.h"
#include "graphics/sprites.h"
#include "library/general_run.h"
#include "library/pack_handles.h"
#include "library/regex_tables.h"
#include "library/regex_tables.h"
#include "media/cd_audio.h"
#include "media/midi_player.h"
#include "media/sound_slots.h"
#include "media/video_player.h"
#include "net/net.h"
#include "net/net.h"
#include "vm/builtins.h"
#include "vm/gateway.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {

// Subsystems that are not part of the build yet have their step named here
// in its place, so each call goes in where it belongs when it lands.

int ResetRun() {
  TeardownRun();
  ResetExportTable();
  // The builtin lock is one process-wide reentrant mutex: nothing to create.
  InstallGateway();
  ResetDlls();
  InitGraphics();
  InitFonts();
  ResetPacks();
  ResetBlocks();
  InitSprites(kAllSpriteLayers);
  SetBuiltinHook(DispatchBuiltin);
  return 1;
}

int TeardownRun() {
  // The save data bound by sysfile is written back first, while the memory
  // that may hold it is still allocated (memory blocks, ExternalData, and the
  // programs of the threads that ended with the run).
  WriteBackSaveData();
  FreeRetiredContexts();
  MediaClose();
  SoundFree(kAllSoundSlots);
  MidiFree();
  CdStop(0);  // without fading
  NetClose();
  FreeAllRegex();
  CloseAllStreams();
  CloseAllFindHandles();
  FreeAllBlocks();
  CloseAllPacks();
  FreeFonts();
  ExitGraphics();
  FreeAllDlls();
  P3dUninit();
  effects::FreeAllGridEffects();
  RemoveGateway();
  // The builtin lock stays (it is never deleted).
  return 1;
}

}  // namespace qelm
