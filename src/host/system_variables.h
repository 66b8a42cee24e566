// The system variables that scripts read and change by name (getsystem,
// setsystem): a fixed table looked up ignoring case. Changed settings are
// process-wide and survive restarts.
#pragma once

#include <cstdint>

namespace qelm {

inline constexpr int kSystemVariableCount = 14;

// The variable's index (its position in the table), or -1 for a name that is
// not in it or a null name.
int FindSystemVariable(const char* name);
const char* SystemVariableName(int index);

// The variable's value / sets it; 0 for an unknown index. Setting a
// read-only variable does nothing and gives 0.
uint32_t GetSystemVariable(int index);
uint32_t SetSystemVariable(int index, int32_t value);

}  // namespace qelm
