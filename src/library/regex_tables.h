// The tables behind the regular-expression builtins: 32 compiled
// expressions, which scripts hold as tokens, and 32 match arrays in script
// memory. Only builtins and the run's teardown touch them, under the builtin
// lock.
#pragma once

#include <cstdint>

namespace qelm {

inline constexpr int kRegexSlots = 32;
inline constexpr int kMatchSlots = 32;

// Frees every compiled expression and match array: the run's teardown.
void FreeAllRegex();

// Slots in use (for tests and diagnostics).
int LiveRegexCount();
int LiveMatchCount();

}  // namespace qelm
