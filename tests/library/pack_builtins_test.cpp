// The pack_ builtins through the builtin table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/pack_handles.h"
#include "support/data_file_fixture.h"
#include "support/error_capture.h"
#include "support/pack_archive_writer.h"
#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using test::ErrorCapture;

// Runs each builtin as a script call would: the arguments go into script memory as 32-bit words,
// the handler is looked up by name, and its result is read as signed. Each test starts with no
// open handles and a fresh folder holding a two-member archive and a plain file, so the first
// successful open must give handle 1. Script memory blocks taken along the way are collected and
// released when the test ends.
class PackBuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPackBuiltins();
    ResetPacks();
    test::WriteHostFile(dir_ / "arc.bin", test::BuildPackArchive({{"m.txt", "member bytes"}, {"n.txt", "other"}}));
    test::WriteHostFile(dir_ / "plain.txt", "plain file");
  }
  void TearDown() override {
    CloseAllPacks();
    for (ScriptAddr a : blocks_) Mem().Free(a);
  }

  ScriptAddr Block(uint32_t size) {
    ScriptAddr a = Mem().Allocate(size, true);
    blocks_.push_back(a);
    return a;
  }
  // The extra byte copies the terminating zero, so an empty string still takes one byte.
  ScriptAddr Text(const std::string& s) {
    ScriptAddr a = Block(static_cast<uint32_t>(s.size() + 1));
    Mem().WriteRaw(a, s.c_str(), static_cast<uint32_t>(s.size() + 1));
    return a;
  }
  // Copies by length, so zero bytes inside the range are kept.
  std::string Bytes(ScriptAddr a, uint32_t n) { return std::string(reinterpret_cast<char*>(Mem().Span(a, n)), n); }

  // The slot block is 32 bytes, so a call can pass at most eight arguments. The count must also
  // equal the one the table declares for the builtin.
  int32_t Call(const char* name, std::vector<uint32_t> args) {
    ScriptAddr slots = Block(4 * 8);
    for (size_t i = 0; i < args.size(); ++i) Mem().Write32(slots + 4 * static_cast<uint32_t>(i), args[i]);
    const BuiltinEntry& b = GetBuiltin(FindBuiltin(name));
    EXPECT_NE(b.handler, nullptr) << name;
    EXPECT_EQ(b.argc, static_cast<int32_t>(args.size())) << name;
    return static_cast<int32_t>(b.handler(BuiltinArgs(slots)));
  }
  int32_t Open(const std::string& path) { return Call("pack_open", {Text(path)}); }

  test::DataDir dir_;
  std::vector<ScriptAddr> blocks_;
};

TEST_F(PackBuiltinTest, ReadsSeeksAndSizesAMember) {
  // The part before the backslash names arc.bin without its extension, the rest names the member.
  const int32_t h = Open(dir_ / "arc\\m.txt");
  ASSERT_EQ(h, 1);
  EXPECT_EQ(Call("pack_size", {1}), 12);
  const ScriptAddr buf = Block(64);
  EXPECT_EQ(Call("pack_seek", {1, 0, 2}), 12);
  EXPECT_EQ(Call("pack_seek", {1, 1, 2}), -1);
  // The offset travels as an unsigned word but counts as -5: 12 - 5 = 7, where "bytes" begins.
  EXPECT_EQ(Call("pack_seek", {1, static_cast<uint32_t>(-5), 2}), 7);
  EXPECT_EQ(Call("pack_read", {1, buf, 64}), 5);  // only the member's last bytes
  EXPECT_EQ(Bytes(buf, 5), "bytes");
  // Reading at the end gives 0 bytes, which is distinct from the failure value -1.
  EXPECT_EQ(Call("pack_read", {1, buf, 64}), 0);
  EXPECT_EQ(Call("pack_seek", {1, 0, 0}), 0);
  EXPECT_EQ(Call("pack_read", {1, buf, 6}), 6);
  EXPECT_EQ(Bytes(buf, 6), "member");
  EXPECT_EQ(Call("pack_close", {1}), 1);
  EXPECT_EQ(Call("pack_size", {1}), -1);
}

TEST_F(PackBuiltinTest, SixteenHandlesFromOne) {
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(Open(dir_ / "plain.txt"), i);
  EXPECT_EQ(Open(dir_ / "plain.txt"), 0);  // the 17th
  EXPECT_EQ(Call("pack_close", {5}), 1);
  EXPECT_EQ(Open(dir_ / "arc\\n.txt"), 5);  // the lowest free slot
  EXPECT_EQ(Call("pack_size", {5}), 5);
  CloseAllPacks();
  // Even the last slot is empty now, and numbering starts again from 1.
  EXPECT_EQ(Call("pack_size", {16}), -1);
  EXPECT_EQ(Open(dir_ / "plain.txt"), 1);
}

TEST_F(PackBuiltinTest, BadHandlesAndAddressesGetFailureValues) {
  ErrorCapture errors;
  EXPECT_EQ(Open(dir_ / "missing.txt"), 0);
  EXPECT_EQ(Call("pack_open", {0}), 0);
  // 0 and 17 lie just outside the valid range 1 to 16; the others are -1 and the two extremes of a
  // signed 32-bit handle.
  for (uint32_t h : {0u, 17u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) {
    EXPECT_EQ(Call("pack_close", {h}), 0);
    EXPECT_EQ(Call("pack_size", {h}), -1);
    EXPECT_EQ(Call("pack_seek", {h, 0, 0}), -1);
    EXPECT_EQ(Call("pack_read", {h, Block(4), 4}), -1);
  }
  // Closing an empty slot within the range succeeds, unlike a handle outside it, but reading from
  // it still fails.
  EXPECT_EQ(Call("pack_close", {3}), 1);  // an empty slot
  EXPECT_EQ(Call("pack_read", {3, Block(4), 4}), -1);

  ASSERT_EQ(Open(dir_ / "plain.txt"), 1);
  EXPECT_EQ(Call("pack_read", {1, 0, 4}), -1);            // no buffer
  EXPECT_EQ(Call("pack_read", {1, 0xFFFFFFF0u, 4}), -1);  // outside script memory
  // A count beyond the buffer is fine while the bytes left fit it.
  const ScriptAddr small = Block(16);
  // "plain file" has 10 bytes, so 4 are left after position 6 and they fit the 16-byte block.
  EXPECT_EQ(Call("pack_seek", {1, 6, 0}), 6);
  EXPECT_EQ(Call("pack_read", {1, small, 0x7FFFFFFF}), 4);
  EXPECT_EQ(Bytes(small, 4), "file");
}

TEST_F(PackBuiltinTest, SavedFilesOpenExpanded) {
  std::string text;
  // Only 37 different lines repeat, so the text must shrink to under a quarter of its size.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + "\n";
  const ScriptAddr data = Text(text);
  const std::string path = dir_ / "saved.z";
  EXPECT_EQ(Call("pack_save", {Text(path), data, static_cast<uint32_t>(text.size())}), 1);
  EXPECT_LT(test::ReadHostFile(path).size(), text.size() / 4);
  ASSERT_EQ(Open(path), 1);
  EXPECT_EQ(Call("pack_size", {1}), static_cast<int32_t>(text.size()));
  const ScriptAddr buf = Block(static_cast<uint32_t>(text.size()));
  EXPECT_EQ(Call("pack_read", {1, buf, static_cast<uint32_t>(text.size())}), static_cast<int32_t>(text.size()));
  EXPECT_EQ(Bytes(buf, static_cast<uint32_t>(text.size())), text);
  // A method other than 0, 1 or 2 reports the current position, here the end after the full read.
  EXPECT_EQ(Call("pack_seek", {1, 0, 7}), static_cast<int32_t>(text.size()));  // another method
}

TEST_F(PackBuiltinTest, SaveFailures) {
  ErrorCapture errors;
  const std::string path = dir_ / "s.z";
  EXPECT_EQ(Call("pack_save", {Text(path), Text("x"), 0}), 0);  // 8 header bytes, failure
  EXPECT_EQ(test::ReadHostFile(path).size(), 8u);
  test::WriteHostFile(path, "keep");
  // Only 256 bytes remain below the 32-bit limit, so a range of 1000 would wrap around. The check
  // has to come before the file is created, or the old content would be lost.
  EXPECT_EQ(Call("pack_save", {Text(path), 0xFFFFFF00u, 1000}), 0);  // data outside script memory
  EXPECT_EQ(test::ReadHostFile(path), "keep");                    // untouched
  EXPECT_EQ(Call("pack_save", {0, Text("x"), 1}), 0);
  // The device refuses every write, so the save must return 0; hosts without it skip this step.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(Call("pack_save", {Text("/dev/full"), Text("abc"), 3}), 0);
  }
}

}  // namespace
}  // namespace qelm
