// Calls builtins the way the dispatcher does: the argument words are pushed
// into a slot block in script memory. Every block it hands out is freed when
// it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vm/script_memory.h"

namespace qelm::test {

class BuiltinCaller {
 public:
  BuiltinCaller() = default;
  ~BuiltinCaller();
  BuiltinCaller(const BuiltinCaller&) = delete;
  BuiltinCaller& operator=(const BuiltinCaller&) = delete;

  ScriptAddr Block(uint32_t size);
  // A zero-terminated copy of the bytes.
  ScriptAddr Text(std::string_view s);
  std::string Bytes(ScriptAddr addr, uint32_t n) const;
  uint32_t Word(ScriptAddr addr) const;

  // Calls the builtin named `name` with the words (its handler must be
  // installed and its argument count must match).
  int32_t Call(const char* name, const std::vector<uint32_t>& args);

 private:
  std::vector<ScriptAddr> blocks_;
};

}  // namespace qelm::test
