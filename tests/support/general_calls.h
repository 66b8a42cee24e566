// Calling builtins directly from tests: argument words go into slots in
// script memory behind a caller frame whose return address holds the
// clean-up instruction `add r7, $4n`, as compiled calls have it.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vm/builtins.h"
#include "vm/script_memory.h"

namespace qelm::test {

// Calls the builtin named `name` with `args` and returns its result. With
// `clean_up` false the caller frame has no clean-up instruction.
uint32_t CallBuiltin(const char* name, const std::vector<uint32_t>& args, bool clean_up = true);

// The bits of a float argument, and the float of a result's bits.
inline uint32_t Bits(float f) { return FloatBits(f); }
inline float FloatOf(uint32_t v) { return std::bit_cast<float>(v); }

// The end of committed script memory, taken after the calls' own area
// exists, so that later calls do not move it.
uint32_t CommittedEndForCalls();

// Script memory for one test, freed when it goes.
class ScriptScratch {
 public:
  ScriptScratch() = default;
  ~ScriptScratch();
  ScriptScratch(const ScriptScratch&) = delete;
  ScriptScratch& operator=(const ScriptScratch&) = delete;
  // A zero-filled buffer of `bytes` bytes.
  ScriptAddr Buffer(uint32_t bytes);
  // The text with its zero, in a buffer of at least `room` bytes.
  ScriptAddr Text(std::string_view text, uint32_t room = 0);

 private:
  std::vector<ScriptAddr> blocks_;
};

// The text at a script address ("" for a bad one).
std::string TextAt(ScriptAddr addr);
// The bytes at a script address.
std::vector<uint8_t> BytesAt(ScriptAddr addr, uint32_t count);

// A fresh directory under the system's temporary folder, removed with the
// object; the test's current directory meanwhile.
class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path old_cwd_;
};

}  // namespace qelm::test

namespace qelm::test {
// Fixture of the general builtins' tests: the handlers installed.
class GeneralBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override;
};
}  // namespace qelm::test
