// The formatter of the variable-count builtins (sprintf, log_out, gtextf):
// a printf-style format applied to the argument slots that follow it. A
// 32-bit conversion takes one slot; a 64-bit one (%f and the other floating
// conversions, which read a double, and 64-bit integers) takes two
// consecutive slots, low word first. %s reads a Shift-JIS string from script
// memory (a null one prints "(null)"); %n stores nothing. The result is cut
// to at most max_bytes bytes, never through a double-byte character.
#pragma once

#include <cstddef>
#include <string>

#include "vm/builtins.h"

namespace qelm {

// Formats `format` with the slots of `args` from `first_slot` on.
std::string FormatSlots(const char* format, const BuiltinArgs& args, int first_slot, size_t max_bytes);

}  // namespace qelm
