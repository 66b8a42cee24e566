// The builtin families of the VM; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallThreadBuiltins();    // jump .. sleep

}  // namespace qelm
