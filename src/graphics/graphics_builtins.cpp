#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {

void InstallGraphicsBuiltins() {}

}  // namespace qelm
