/*
 * Allocates the two flag words in script memory together on first use and exposes each both as a
 * script address and as a host pointer.
 */
#include "vm/stop_flags.h"

namespace qelm {

namespace {
struct Flags {
  ScriptAddr stop;
  ScriptAddr active;
  int32_t* stop_ptr;
  int32_t* active_ptr;
  Flags() {
    // Zeroed, so the stop flag starts clear.
    stop = Mem().Allocate(4, true);
    active = Mem().Allocate(4, true);
    stop_ptr = Mem().As<int32_t>(stop);
    active_ptr = Mem().As<int32_t>(active);
    *active_ptr = 1;  // the application starts active
  }
};
Flags& TheFlags() {
  static Flags flags;
  return flags;
}
}  // namespace

ScriptAddr GlobalStopFlagAddress() { return TheFlags().stop; }
ScriptAddr AppActiveFlagAddress() { return TheFlags().active; }

namespace detail {
int32_t* StopFlagPointer() {
  // Kept in a local static, so repeated flag checks skip TheFlags.
  static int32_t* p = TheFlags().stop_ptr;
  return p;
}
int32_t* ActiveFlagPointer() {
  static int32_t* p = TheFlags().active_ptr;
  return p;
}
}  // namespace detail

}  // namespace qelm
