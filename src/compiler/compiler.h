// The script compiler: turns one source file of the script language into a
// program image (code from the start of a program area upward, data from its
// end downward), or only measures how much code and data it produces.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

// Compiles the source at `path` into the program area at `buffer` of
// `capacity` bytes, or measures it when `buffer` is 0. Returns 1 on success,
// 0 on failure. Messages are collected and shown in one error box.
int CompileFile(const char* path, ScriptAddr buffer, uint32_t capacity);

// Sizes of the last compile.
uint32_t CodeLength();
uint32_t DataSize();
uint32_t CompileExternalDataSize();

// The listing flag (write "<name>.txt" into the current directory) and the
// echo flag (copy each source line into it); set by the caller before a
// compile and cleared afterwards.
void SetListingFlags(bool listing, bool echo);

}  // namespace qelm
