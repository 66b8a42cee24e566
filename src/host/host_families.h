// The builtin families of the host; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallHostBuiltins();      // window, debug output, system builtins
void InstallSystemBuiltins();    // clock counters, time, fps, shell, exec, system variables, mbox, caption
void InstallMenuBuiltins();      // menu_init .. menu_get

}  // namespace qelm
