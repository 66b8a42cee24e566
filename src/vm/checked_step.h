// One instruction with every check (see checked_step.cpp).
#pragma once

#include "vm/vm.h"

namespace qelm {

// Executes the instruction at the context's pc. Returns false when the
// slice must end at once (a trap or a runtime error; the record is written
// already), true otherwise with the registers written back to the record.
bool CheckedStep(ScriptAddr context, VmContext* c);

// The hook that trap calls.
BuiltinHook InstalledBuiltinHook();

}  // namespace qelm
