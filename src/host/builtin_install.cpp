#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {

void InstallAllBuiltins() {
  InstallThreadBuiltins();
  InstallHostBuiltins();
  InstallPackBuiltins();
  InstallGeneralBuiltins();
  InstallGraphicsBuiltins();
  InstallCopyBuiltins();
  InstallSpriteBuiltins();
  InstallRegexBuiltins();
  InstallNetBuiltins();
  InstallMidiBuiltins();
  InstallCdBuiltins();
}

}  // namespace qelm
