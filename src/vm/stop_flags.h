// GlobalStopFlag and AppActiveFlag: process-wide int flags kept in script
// memory, because plug-ins receive their addresses.
#pragma once

#include "vm/script_memory.h"

namespace qelm {

// Script addresses of the two flags (allocated on first use).
ScriptAddr GlobalStopFlagAddress();
ScriptAddr AppActiveFlagAddress();

namespace detail {
int32_t* StopFlagPointer();
int32_t* ActiveFlagPointer();
}  // namespace detail

inline bool IsStopSet() { return __atomic_load_n(detail::StopFlagPointer(), __ATOMIC_RELAXED) != 0; }
inline void SetStopFlag(bool on) { __atomic_store_n(detail::StopFlagPointer(), on ? 1 : 0, __ATOMIC_SEQ_CST); }
inline bool IsAppActive() { return __atomic_load_n(detail::ActiveFlagPointer(), __ATOMIC_RELAXED) != 0; }
inline void SetAppActive(bool on) { __atomic_store_n(detail::ActiveFlagPointer(), on ? 1 : 0, __ATOMIC_SEQ_CST); }

}  // namespace qelm
