/*
 * Calls the script memory builtins by name and checks the 32-bit result together with the bytes
 * they leave in script memory. Operands are script addresses taken from a ScriptScratch; blocks
 * from malloc and mload come out of one shared table, which the fixture empties after each test.
 * The mload tests need a TempWorkDir in place first, since they name their files without a folder.
 */
#include <gtest/gtest.h>


#include "library/general_run.h"
#include "library/lzw.h"
#include "library/mem_blocks.h"
#include "support/general_calls.h"

namespace qelm::test {
namespace {

class MemoryBuiltins : public GeneralBuiltinsTest {
 protected:
  // The block table outlives the test, so a block left behind would take a slot that the test
  // filling the table counts on.
  void TearDown() override { FreeAllBlocks(); }
};

TEST_F(MemoryBuiltins, TableHoldsAThousandAndTwentyFourBlocks) {
  std::vector<uint32_t> blocks;
  for (int i = 0; i < kMemBlockSlots; ++i) {
    blocks.push_back(CallBuiltin("malloc", {16}));
    ASSERT_NE(blocks.back(), 0u) << i;
  }
  // All kMemBlockSlots slots are taken here, so one more small request fails; freeing a single
  // block is enough to make the same request succeed again.
  EXPECT_EQ(CallBuiltin("malloc", {16}), 0u);
  EXPECT_EQ(CallBuiltin("free", {blocks[7]}), 1u);
  EXPECT_EQ(CallBuiltin("free", {blocks[7]}), 0u);  // no longer held
  EXPECT_NE(CallBuiltin("malloc", {16}), 0u);       // the freed slot is reused
  // Only a block's start address frees it: four bytes into a live block is refused, and so is
  // null.
  EXPECT_EQ(CallBuiltin("free", {blocks[8] + 4}), 0u);
  EXPECT_EQ(CallBuiltin("free", {0}), 0u);
  FreeAllBlocks();
  EXPECT_EQ(LiveBlockCount(), 0);
}

TEST_F(MemoryBuiltins, HugeAllocationFails) { EXPECT_EQ(CallBuiltin("malloc", {0xFFFFFFF0u}), 0u); }

TEST_F(MemoryBuiltins, CompareGivesTheSignOfTheFirstDifference) {
  ScriptScratch s;
  const uint32_t a = s.Text("abc"), b = s.Text("abd"), c = s.Text("ab\xff");
  struct Case {
    uint32_t x, y, count, expected;
  } cases[] = {{a, b, 3, 0xFFFFFFFFu}, {a, b, 2, 0}, {b, a, 3, 1}, {a, c, 3, 0xFFFFFFFFu}, {a, b, 0, 0}};
  for (const Case& k : cases) EXPECT_EQ(CallBuiltin("memcmp", {k.x, k.y, k.count}), k.expected);
}

TEST_F(MemoryBuiltins, CopyMoveSetAndSwap) {
  ScriptScratch s;
  const uint32_t x = s.Text("0123456789"), y = s.Text("abcdefghij");
  EXPECT_EQ(CallBuiltin("memcpy", {x, y, 3}), 1u);
  EXPECT_EQ(TextAt(x), "abc3456789");
  // The first five bytes, "abc34", land two further on. A plain forward copy would read bytes it
  // had already overwritten and leave "abababa789".
  EXPECT_EQ(CallBuiltin("memmove", {x + 2, x, 5}), 1u);  // overlapping
  EXPECT_EQ(TextAt(x), "ababc34789");
  EXPECT_EQ(CallBuiltin("memset", {x, 0x12A, 2}), 1u);  // the low byte
  EXPECT_EQ(TextAt(x), "**abc34789");
  EXPECT_EQ(CallBuiltin("memswap", {x, y, 4}), 1u);
  EXPECT_EQ(TextAt(x), "abcdc34789");
  EXPECT_EQ(TextAt(y), "**abefghij");
  // Overlapping ranges are exchanged byte by byte from the start.
  const uint32_t z = s.Text("abcd");
  // The first byte travels along: "abcd" becomes "bacd", "bcad", then "bcda".
  EXPECT_EQ(CallBuiltin("memswap", {z, z + 1, 3}), 1u);
  EXPECT_EQ(TextAt(z), "bcda");
}

// Counts that would run outside script memory change nothing.
TEST_F(MemoryBuiltins, BadCountsAndRangesChangeNothing) {
  ScriptScratch s;
  const uint32_t x = s.Text("0123456789"), y = s.Text("abcdefghij");
  const uint32_t end = CommittedEndForCalls();
  const uint32_t negative = static_cast<uint32_t>(-5), huge = 0x7FFFFFFF;
  for (const char* name : {"memcpy", "memmove", "memswap"}) {
    for (uint32_t count : {negative, huge}) CallBuiltin(name, {x, y, count});
    EXPECT_EQ(CallBuiltin(name, {end - 4, y, 8}), 0u) << name;
    EXPECT_EQ(CallBuiltin(name, {x, end - 4, 8}), 0u) << name;
    EXPECT_EQ(CallBuiltin(name, {x, 16, 8}), 0u) << name;
    // A count and a source read from a rectangle record: refused at once.
    EXPECT_EQ(CallBuiltin(name, {x, 0x80000001u, huge}), 0u) << name;
    EXPECT_EQ(CallBuiltin(name, {0x80000001u, y, huge}), 0u) << name;
    // The count is negative as a signed number, so the call counts as done and the source address
    // does not matter.
    EXPECT_EQ(CallBuiltin(name, {x, huge, 0x80000001u}), 1u) << name;  // no bytes to copy
  }
  CallBuiltin("memset", {x, 'z', negative});
  EXPECT_EQ(CallBuiltin("memset", {x, 'z', huge}), 0u);
  EXPECT_EQ(CallBuiltin("memset", {end - 4, 'z', 8}), 0u);
  // The texts differ in their first byte, so these zeros mean that nothing was compared; a script
  // cannot tell them from equality.
  EXPECT_EQ(CallBuiltin("memcmp", {x, y, huge}), 0u);
  EXPECT_EQ(CallBuiltin("memcmp", {x, y, negative}), 0u);
  EXPECT_EQ(TextAt(x), "0123456789");
  EXPECT_EQ(TextAt(y), "abcdefghij");
}

TEST_F(MemoryBuiltins, LoadReadsTheFileIntoABlock) {
  TempWorkDir dir;
  dir.Write("data.bin", "HEADERpayload");
  ScriptScratch s;
  const uint32_t whole = CallBuiltin("mload", {s.Text("data.bin"), 0, 0});
  ASSERT_NE(whole, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mem().Span(whole, 13)), 13), "HEADERpayload");
  // Offset 6 skips "HEADER" and 7 is the length of "payload"; zero for both, as above, loads the
  // whole file. The name is matched without regard to case.
  const uint32_t part = CallBuiltin("mload", {s.Text("DATA.BIN"), 6, 7});
  ASSERT_NE(part, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mem().Span(part, 7)), 7), "payload");
  EXPECT_EQ(CallBuiltin("free", {part}), 1u);  // mload's blocks are free's
  EXPECT_EQ(CallBuiltin("mload", {s.Text("missing.bin"), 0, 0}), 0u);
}

TEST_F(MemoryBuiltins, LoadExpandsCompressedFiles) {
  TempWorkDir dir;
  const std::string text = "compressed contents, compressed contents";
  ASSERT_EQ(SaveCompressedFile("packed.dat", reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<uint32_t>(text.size())), 1);
  ScriptScratch s;
  const uint32_t block = CallBuiltin("mload", {s.Text("packed.dat"), 0, 0});
  ASSERT_NE(block, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mem().Span(block, static_cast<uint32_t>(text.size()))), text.size()),
            text);
  // The offset counts expanded bytes: "compressed " is 11 long, so 8 bytes from there are
  // "contents".
  const uint32_t tail = CallBuiltin("mload", {s.Text("packed.dat"), 11, 8});
  ASSERT_NE(tail, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mem().Span(tail, 8)), 8), "contents");
}

// A seek that fails (past the end of an expanded file) gives 0 and keeps no
// block, instead of handing out the start of the file.
TEST_F(MemoryBuiltins, LoadWithAFailingSeekFreesItsBlock) {
  TempWorkDir dir;
  ASSERT_EQ(SaveCompressedFile("short.dat", reinterpret_cast<const uint8_t*>("0123456789"), 10), 1);
  ScriptScratch s;
  const int before = LiveBlockCount();
  EXPECT_EQ(CallBuiltin("mload", {s.Text("short.dat"), 20, 4}), 0u);
  EXPECT_EQ(LiveBlockCount(), before);
}

}  // namespace
}  // namespace qelm::test
