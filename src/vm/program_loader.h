// The program loader: compiles a ".c" source into the program area of a new
// execution context. The compiler is connected from above: the host sets the
// script compiler as the default (ConnectScriptCompiler).
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

// Compiles the source at `path` (a title path, Shift-JIS) into `buffer` of
// `capacity` bytes, or only measures it when buffer is 0. Returns 1 on
// success, 0 on failure (the compiler has shown its message). After a
// success *measured holds the code length plus the data size.
using ProgramCompiler = int (*)(const char* path, ScriptAddr buffer, uint32_t capacity, uint32_t* measured);

// The compiler LoadProgram uses: the one set here, else the default. Without
// either every load fails.
ProgramCompiler SetProgramCompiler(ProgramCompiler compiler);  // returns the previous one
void SetDefaultProgramCompiler(ProgramCompiler compiler);

// A new context running the compiled program, or 0. The path must end in
// ".c" (any case) and be shorter than 260 bytes; other paths give 0 without a
// message. With program_bytes 0 the program is first measured by a compile
// without output.
ScriptAddr LoadProgram(const char* path, uint32_t program_bytes, uint32_t stack_bytes);

// Whether a path names a source the loader accepts by its extension.
bool HasSourceExtension(const char* path);

// Compiles a source only for its messages and its listing file (sources
// dropped on the window): `listing` writes the listing, `echo` adds the
// source lines to it. Returns the compile's result.
int CheckSource(const char* path, bool listing, bool echo);
// How the loader sets the compiler's listing and echo flags: the switch set
// here, else the default.
using ListingSwitch = void (*)(bool listing, bool echo);
ListingSwitch SetListingSwitch(ListingSwitch listing_switch);  // returns the previous one
void SetDefaultListingSwitch(ListingSwitch listing_switch);

}  // namespace qelm
