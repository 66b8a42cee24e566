/*
 * Connects the host to the layers below and then lets the builtin families set their handlers. The
 * connection comes first, so that the window view and the script compiler are in place before a
 * handler is set.
 */
#include "host/builtin_families.h"
#include "host/main_window.h"
#include "host/script_compiler.h"
#include "vm/builtins.h"

namespace qelm {

void ConnectHostServices() {
  ConnectMainWindow();
  ConnectScriptCompiler();
}

void InstallAllBuiltins() {
  ConnectHostServices();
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
