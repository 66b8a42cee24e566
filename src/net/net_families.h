// The builtin family of the network; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallNetBuiltins();       // net_open .. net_state

}  // namespace qelm
