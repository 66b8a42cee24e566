#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {

void InstallGeneralBuiltins() {}

}  // namespace qelm
