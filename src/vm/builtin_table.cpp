#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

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

// The table's numbers in the order of their names, sorted when the program
// is compiled: the installers look every builtin up by name at each start.
constexpr std::array<std::string_view, kBuiltinCount> kNames = {
#define QELM_NAME(number, name, argc) #name,
    QELM_BUILTIN_LIST(QELM_NAME)
#undef QELM_NAME
};
constexpr std::array<int16_t, kBuiltinCount> NumbersByName() {
  std::array<int16_t, kBuiltinCount> order{};
  for (int i = 0; i < kBuiltinCount; ++i) order[static_cast<size_t>(i)] = static_cast<int16_t>(i);
  std::sort(order.begin(), order.end(), [](int16_t a, int16_t b) {
    const std::string_view x = kNames[static_cast<size_t>(a)], y = kNames[static_cast<size_t>(b)];
    return x < y || (x == y && a < b);  // a repeated name finds its first number
  });
  return order;
}
constexpr std::array<int16_t, kBuiltinCount> kNumbersByName = NumbersByName();
}  // namespace

const BuiltinEntry& GetBuiltin(int number) { return g_table[number]; }

bool SetBuiltinHandler(int number, BuiltinHandler handler) {
  if (number < 0 || number >= kBuiltinCount) return false;
  g_table[number].handler = handler;
  return true;
}

int FindBuiltin(const char* name) {
  const std::string_view key(name);
  const auto* at = std::lower_bound(kNumbersByName.begin(), kNumbersByName.end(), key,
                                    [](int16_t n, std::string_view k) { return kNames[static_cast<size_t>(n)] < k; });
  return at != kNumbersByName.end() && kNames[static_cast<size_t>(*at)] == key ? *at : -1;
}

}  // namespace qelm
