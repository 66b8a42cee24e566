#include "host/run_control.h"

#include "host/gateway.h"
#include "library/regex_tables.h"
#include "net/net.h"
#include "vm/builtins.h"
#include "vm/vm.h"

namespace qelm {

// Subsystems that are not part of the build yet have their step named here
// in its place, so each call goes in where it belongs when it lands.

int ResetRun() {
  TeardownRun();
  // The compiler's export table is emptied: ResetExports.
  // The builtin lock is one process-wide reentrant mutex: nothing to create.
  InstallGateway();
  // Plug-ins: ResetDlls.
  // The screen: InitGraphics.
  // The fonts: InitFonts.
  // Pack handles: ResetPacks.
  // Script memory blocks: ResetBlocks.
  // The sprite system: InitSprites(-1).
  SetBuiltinHook(DispatchBuiltin);
  return 1;
}

int TeardownRun() {
  // The save data bound by sysfile is written back first, while the memory
  // that holds it is still allocated: WriteBackSaveData.
  // Video: MediaClose.
  // Sound slots: SoundFree(-1).
  // MIDI: MidiFree.
  // CD audio, without fading: CdStop(0).
  NetClose();
  FreeAllRegex();
  // Script memory blocks: FreeAllBlocks.
  // Pack handles: CloseAllPacks.
  // Fonts: FreeFonts.
  // Planes, pages and the screen palette: ExitGraphics.
  // Plug-ins: FreeAllDlls.
  // The 3D scene: P3dUninit.
  // Grid effects: FreeGridEffect for each slot in use.
  RemoveGateway();
  // The builtin lock stays (it is never deleted).
  return 1;
}

}  // namespace qelm
