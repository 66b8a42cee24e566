#include <cstring>

#include "core/error_box.h"
#include "vm/builtin_list.h"
#include "vm/builtins.h"

namespace qelm {

namespace {
BuiltinEntry g_table[kBuiltinCount] = {
#define QELM_ENTRY(number, name, argc) {#name, nullptr, argc},
    QELM_BUILTIN_LIST(QELM_ENTRY)
#undef QELM_ENTRY
};
}  // namespace

const BuiltinEntry& GetBuiltin(int number) { return g_table[number]; }

bool SetBuiltinHandler(int number, BuiltinHandler handler) {
  if (number < 0 || number >= kBuiltinCount) return false;
  g_table[number].handler = handler;
  return true;
}

int FindBuiltin(const char* name) {
  for (int i = 0; i < kBuiltinCount; ++i)
    if (std::strcmp(g_table[i].name, name) == 0) return i;
  return -1;
}

}  // namespace qelm
