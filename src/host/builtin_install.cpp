#include "host/main_window.h"
#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {

void InstallAllBuiltins() {
  ConnectMainWindow();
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
