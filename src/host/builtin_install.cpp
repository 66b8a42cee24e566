#include "host/builtin_families.h"
#include "host/main_window.h"
#include "host/script_compiler.h"
#include "vm/builtins.h"

namespace qelm {

// Connects what the layers below leave to the host (the main window, the
// script compiler), then installs every family's handlers.
void InstallAllBuiltins() {
  ConnectMainWindow();
  ConnectScriptCompiler();
  InstallThreadBuiltins();
  InstallHostBuiltins();
  InstallPackBuiltins();
  InstallGeneralBuiltins();
  InstallGraphicsBuiltins();
  InstallTextBuiltins();
  InstallKeyFrameBuiltins();
  InstallCopyBuiltins();
  InstallSpriteBuiltins();
  InstallEffectBuiltins();
  InstallRegexBuiltins();
  InstallNetBuiltins();
  InstallSystemBuiltins();
  InstallInputBuiltins();
  InstallSoundBuiltins();
  InstallMenuBuiltins();
  InstallVideoBuiltins();
  InstallP3dBuiltins();
  InstallMidiBuiltins();
  InstallCdBuiltins();
}

}  // namespace qelm
