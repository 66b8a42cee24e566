// The table of plug-in modules: 256 slots, each a shared object loaded by
// dll_load, named by scripts by its slot number.
#pragma once

#include <cstdint>

namespace qelm {

inline constexpr int kDllSlots = 256;

// Loads the module into the lowest empty slot: its number, or -1.
int32_t LoadDll(const char* sjis_path);
// Unloads the module of slot `number`: 1, or 0 for a bad number or empty slot.
int32_t FreeDll(int32_t number);
// The handle (a token) of the named export of the module, or 0.
uint32_t GetDllProc(int32_t number, const char* name);
// Calls the procedure of a handle with the given 32-bit arguments; 0 for a
// handle that is not live.
uint32_t CallDllProc(uint32_t proc, const uint32_t* args, uint32_t count);

}  // namespace qelm
