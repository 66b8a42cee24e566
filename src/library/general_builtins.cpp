#include "library/general_families.h"
#include "vm/builtin_families.h"

namespace qelm {

void InstallGeneralBuiltins() {
  InstallMemBlockBuiltins();
  InstallDllBuiltins();
  InstallRandomBuiltins();
  InstallMathBuiltins();
  InstallCrcBuiltins();
  InstallIniBuiltins();
  InstallStreamBuiltins();
  InstallSaveDataBuiltins();
  InstallStringBuiltins();
  InstallFindBuiltins();
  InstallRectBuiltins();
  InstallFileOpBuiltins();
}

}  // namespace qelm
