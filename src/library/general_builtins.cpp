/*
 * Gathers the twelve general builtin families behind one call, which runs their Install functions
 * in a fixed order.
 */
#include "library/general_families.h"
#include "library/library_families.h"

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
