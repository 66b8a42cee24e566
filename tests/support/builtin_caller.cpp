/*
 * Runs builtins by name against real script memory and gives tests helpers to fill and inspect
 * that memory. Each block goes through Block, which records it for the destructor, so text and
 * buffers passed as arguments outlive the call that uses them. Call is the exception: it releases
 * its argument slots itself.
 */
#include "support/builtin_caller.h"

#include <gtest/gtest.h>

#include "vm/builtins.h"

namespace qelm::test {

BuiltinCaller::~BuiltinCaller() {
  for (ScriptAddr a : blocks_) Mem().Free(a);
}

ScriptAddr BuiltinCaller::Block(uint32_t size) {
  const ScriptAddr a = Mem().Allocate(size, true);
  blocks_.push_back(a);
  return a;
}

ScriptAddr BuiltinCaller::Text(std::string_view s) {
  const ScriptAddr a = Block(static_cast<uint32_t>(s.size() + 1));
  Mem().WriteRaw(a, s.data(), static_cast<uint32_t>(s.size()));
  return a;
}

std::string BuiltinCaller::Bytes(ScriptAddr addr, uint32_t n) const {
  const uint8_t* p = Mem().Span(addr, n);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

uint32_t BuiltinCaller::Word(ScriptAddr addr) const {
  uint32_t v = 0;
  Mem().Read32(addr, v);
  return v;
}

int32_t BuiltinCaller::Call(const char* name, const std::vector<uint32_t>& args) {
  const int number = FindBuiltin(name);
  EXPECT_GE(number, 0) << name;
  if (number < 0) return 0;
  const BuiltinEntry& b = GetBuiltin(number);
  EXPECT_NE(b.handler, nullptr) << name;
  EXPECT_EQ(b.argc, static_cast<int32_t>(args.size())) << name;
  if (!b.handler) return 0;
  // The extra word keeps the request non-zero for a builtin without arguments.
  const ScriptAddr slots = Block(static_cast<uint32_t>(4 * (args.size() + 1)));
  for (size_t i = 0; i < args.size(); ++i) Mem().Write32(slots + 4 * static_cast<uint32_t>(i), args[i]);
  const int32_t result = static_cast<int32_t>(b.handler(BuiltinArgs(slots)));
  // The slot block is the last one recorded, so pop_back drops exactly it and the destructor won't
  // free it twice.
  Mem().Free(slots);
  blocks_.pop_back();
  return result;
}

}  // namespace qelm::test
