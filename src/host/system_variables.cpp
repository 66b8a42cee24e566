/*
 * Maps system variable names to getter and setter functions through one constant table. A script's
 * name is first turned into an index, and that index then selects the function to call, so values
 * are fetched at the time of each read rather than stored here. Writes go on to the window, the
 * configuration or the colour mapping.
 */
#include "host/system_variables.h"

#include <strings.h>

#include "core/config.h"
#include "graphics/color.h"
#include "graphics/sprites.h"
#include "host/main_window.h"
#include "platform/cpu_info.h"
#include "platform/sdl_system.h"
#include "vm/gateway.h"

namespace qelm {

namespace {
struct DesktopMode {
  int width, height, depth;
};
DesktopMode Desktop() {
  DesktopMode d{};
  GetDesktopMode(d.width, d.height, d.depth);
  return d;
}

// Negative values keep their bit pattern: -1 becomes 0xFFFFFFFF.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

uint32_t GetFullScreen() { return IsFullScreen() ? 1 : 0; }
// A different state switches the display on the window thread and gives
// that request's answer; the current state gives 0.
uint32_t SetFullScreenVariable(int32_t value) {
  // Any nonzero value means full screen, so 2 requests the same state as 1.
  const bool full = value != 0;
  if (full == IsFullScreen()) return 0;
  return SendMainWindowMessage(kWmHostFullScreen, full ? 1 : 0, 0);
}
uint32_t GetPause() { return U(Config().pause); }
uint32_t SetPause(int32_t value) {
  // The value is stored as given, without a range check, and the result is 1 rather than the
  // previous setting.
  Config().pause = value;
  return 1;
}
uint32_t GetColorMapping() { return U(ColorMappingValue()); }
uint32_t SetColorMappingVariable(int32_t value) {
  SetColorMapping(value);
  return 1;
}

struct Variable {
  const char* name;
  uint32_t (*get)();
  uint32_t (*set)(int32_t);  // nullptr: read-only
};
// A row's position is its index, so inserting or reordering rows changes the indexes callers
// receive. The number of rows must equal kSystemVariableCount, because the name search reads the
// name of every element.
const Variable kVariables[kSystemVariableCount] = {
    {"fullscreen", GetFullScreen, SetFullScreenVariable},
    {"width", [] { return U(Desktop().width); }, nullptr},
    {"height", [] { return U(Desktop().height); }, nullptr},
    {"depth", [] { return U(Desktop().depth); }, nullptr},
    {"cpu_clock", GetCpuClock, nullptr},
    {"cpu_vender", [] { return U(GetCpuVendor()); }, nullptr},
    {"cpu_support", GetCpuFeatures, nullptr},
    {"os_platform", [] { return GetOsVersion().platform_id; }, nullptr},
    {"os_major", [] { return GetOsVersion().major; }, nullptr},
    {"os_minor", [] { return GetOsVersion().minor; }, nullptr},
    {"os_build", [] { return GetOsVersion().build; }, nullptr},
    {"pause", GetPause, SetPause},
    {"color_mapping", GetColorMapping, SetColorMappingVariable},
    {"sp_count", CountSprites, nullptr},
};

bool ValidIndex(int index) { return index >= 0 && index < kSystemVariableCount; }
}  // namespace

int FindSystemVariable(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kSystemVariableCount; ++i)
    if (strcasecmp(name, kVariables[i].name) == 0) return i;
  return -1;
}

// An index outside the table gives an empty string, never null, so the result can be used as text
// directly.
const char* SystemVariableName(int index) { return ValidIndex(index) ? kVariables[index].name : ""; }

// A result of 0 is ambiguous: it may be the variable's value or mean a bad index.
uint32_t GetSystemVariable(int index) { return ValidIndex(index) ? kVariables[index].get() : 0; }

uint32_t SetSystemVariable(int index, int32_t value) {
  // The index is checked first, since the table is read to see whether a setter exists.
  if (!ValidIndex(index) || !kVariables[index].set) return 0;
  return kVariables[index].set(value);
}

}  // namespace qelm
