// The builtin families of the library; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallPackBuiltins();      // pack_ handles and pack_save
void InstallGeneralBuiltins();   // memory blocks, DLLs, maths, streams, strings, INI, files
void InstallRegexBuiltins();     // nfa_compile, nfa_free, rex_match, rex_free

}  // namespace qelm
