// A header-only way to call one builtin's handler directly, for benchmarks
// (which do not link the test support library): the argument words go into
// slots allocated once in script memory.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "vm/builtins.h"

namespace qelm::test {

class DirectBuiltinCall {
 public:
  explicit DirectBuiltinCall(const char* name, uint32_t max_args = 16)
      : handler_(GetBuiltin(FindBuiltin(name)).handler), slots_(Mem().Allocate(4 * max_args, true)), max_(max_args) {
    if (!handler_ || !slots_) throw std::runtime_error(name);
  }
  ~DirectBuiltinCall() { Mem().Free(slots_); }
  DirectBuiltinCall(const DirectBuiltinCall&) = delete;
  DirectBuiltinCall& operator=(const DirectBuiltinCall&) = delete;

  uint32_t operator()(std::initializer_list<uint32_t> args) const {
    if (args.size() > max_) throw std::runtime_error("too many arguments");
    ScriptAddr at = slots_;
    for (uint32_t v : args) {
      Mem().Write32(at, v);
      at += 4;
    }
    return handler_(BuiltinArgs(slots_));
  }

 private:
  BuiltinHandler handler_;
  ScriptAddr slots_;
  uint32_t max_;
};

// Script memory with a text in it, freed with the object.
class ScriptBlock {
 public:
  explicit ScriptBlock(uint32_t bytes) : addr_(Mem().Allocate(bytes, true)) {
    if (!addr_) throw std::runtime_error("script memory exhausted");
  }
  ScriptBlock(std::string_view text, uint32_t room = 0)
      : ScriptBlock(room > text.size() ? room : static_cast<uint32_t>(text.size()) + 1) {
    Mem().WriteRaw(addr_, text.data(), static_cast<uint32_t>(text.size()));
  }
  ~ScriptBlock() { Mem().Free(addr_); }
  ScriptBlock(const ScriptBlock&) = delete;
  ScriptBlock& operator=(const ScriptBlock&) = delete;
  ScriptAddr Addr() const { return addr_; }

 private:
  ScriptAddr addr_;
};

}  // namespace qelm::test
