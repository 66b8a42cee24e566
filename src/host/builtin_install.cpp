#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {

void InstallAllBuiltins() {
  InstallThreadBuiltins();
  InstallHostBuiltins();
  InstallPackBuiltins();
  InstallGeneralBuiltins();
  InstallGraphicsBuiltins();
  InstallRegexBuiltins();
  InstallNetBuiltins();
  InstallSoundBuiltins();
}

}  // namespace qelm
