/*
 * Tests the script heap behind Mem(), which hands out ScriptAddr values that must go through Span,
 * String or the checked Read and Write calls to reach host memory. Blocks are allocated, probed at
 * their edges and freed again, so that later tests find the heap as it was. Address 0 stands for
 * failure throughout: Allocate returns it, and the accessors and Free refuse it.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "vm/script_memory.h"

namespace qelm {
namespace {

TEST(ScriptMemoryTest, BlocksAreAlignedZeroedAndAboveTheNullPages) {
  ScriptAddr a = Mem().Allocate(10, true);
  // A request for 0 bytes still yields a real address, which has to be freed like any other.
  ScriptAddr b = Mem().Allocate(0, false);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_GE(a, ScriptMemory::kLowestAddress);
  EXPECT_EQ(a % 16, 0u);
  // Sizes round up to multiples of 16, so the 10 bytes asked for become 16.
  EXPECT_EQ(Mem().BlockSize(a), 16u);
  uint8_t* p = Mem().Span(a, 16);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  // Dirties the block, so a reuse that skipped the zeroing would show 0xAB below.
  std::memset(p, 0xAB, 16);
  Mem().Free(a);
  ScriptAddr c = Mem().Allocate(16, true);  // reuses the freed block, zeroed again
  EXPECT_EQ(Mem().Span(c, 1)[0], 0);
  Mem().Free(b);
  Mem().Free(c);
}

TEST(ScriptMemoryTest, CheckedAccessorsRefuseBadRanges) {
  ScriptAddr a = Mem().Allocate(64, true);
  const uint64_t end = Mem().CommittedEnd();
  struct Case {
    uint64_t addr, length;
    bool valid;
  };
  // The last two cases catch 32-bit arithmetic: 0xFFFFFFFF + 2 would wrap to 1, and a length of
  // 0x100000000 would be cut to 0.
  const Case cases[] = {{0, 1, false},
                        {ScriptMemory::kLowestAddress - 1, 1, false},
                        {a, 64, true},
                        {end - 4, 4, true},
                        {end - 3, 4, false},
                        {0xFFFFFFFF, 2, false},
                        {a, 0x100000000ull, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Mem().Valid(static_cast<ScriptAddr>(c.addr), c.length), c.valid) << c.addr << "+" << c.length;
    EXPECT_EQ(Mem().Span(static_cast<ScriptAddr>(c.addr), c.length) != nullptr, c.valid);
  }
  uint32_t v = 7;
  EXPECT_FALSE(Mem().Read32(0, v));
  EXPECT_EQ(v, 7u);
  EXPECT_FALSE(Mem().Write16(0xFFFFFFFF, 1));
  EXPECT_TRUE(Mem().Write32(a, 0x12345678));
  EXPECT_TRUE(Mem().Read32(a, v));
  EXPECT_EQ(v, 0x12345678u);
  Mem().Free(a);
}

TEST(ScriptMemoryTest, StringsNeedTheirTerminatorWithinTheBound) {
  ScriptAddr a = Mem().Allocate(16, true);
  std::memcpy(Mem().Span(a, 6), "hello", 6);
  uint32_t n = 0;
  // The bound counts the terminator, 5 + 1 = 6 bytes, while n leaves it out.
  EXPECT_STREQ(Mem().String(a, 6, &n), "hello");
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Mem().String(a, 5), nullptr);  // no terminator within 5 bytes
  EXPECT_EQ(Mem().String(0, 100), nullptr);
  // A string running into the end of committed memory has no terminator.
  const uint64_t end = Mem().CommittedEnd();
  ScriptAddr last = static_cast<ScriptAddr>(end - 2);
  // The contents of the last two bytes are not known here, so the expectation is worked out from
  // them: null only if neither is zero.
  EXPECT_EQ(Mem().String(last, 100) == nullptr, Mem().Span(last, 2)[0] != 0 && Mem().Span(last, 2)[1] != 0);
  Mem().Free(a);
}

TEST(ScriptMemoryTest, FreeIgnoresAddressesItDidNotHandOut) {
  ScriptAddr a = Mem().Allocate(32, false);
  // Aligned and inside the block, but not its start.
  EXPECT_FALSE(Mem().Free(a + 16));
  EXPECT_FALSE(Mem().Free(0));
  EXPECT_TRUE(Mem().Free(a));
  EXPECT_FALSE(Mem().Free(a));  // twice
}

TEST(ScriptMemoryTest, FreedNeighboursMergeAndLargeBlocksCommitPages) {
  const uint64_t before = Mem().LiveBytes();
  std::vector<ScriptAddr> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(Mem().Allocate(4096, false));
  for (ScriptAddr b : blocks) Mem().Free(b);
  // The eight freed neighbours serve one block of their joint size.
  ScriptAddr big = Mem().Allocate(8 * 4096, true);
  EXPECT_EQ(big, blocks.front());
  Mem().Free(big);
  ScriptAddr huge = Mem().Allocate(64u << 20, true);
  ASSERT_NE(huge, 0u);
  EXPECT_NE(Mem().Span(huge + (64u << 20) - 1, 1), nullptr);
  Mem().Free(huge);
  EXPECT_EQ(Mem().LiveBytes(), before);
  // Rounding this size up to 16 in 32 bits would wrap to 0, so it must fail instead.
  EXPECT_EQ(Mem().Allocate(0xFFFFFFFFu, false), 0u);
}

TEST(ScriptMemoryTest, ThreadsAllocateWithoutOverlap) {
  std::vector<std::vector<ScriptAddr>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        ScriptAddr a = Mem().Allocate(48, true);
        got[t].push_back(a);
        // Frees 167 of the 500 blocks, mixing frees with the other threads' allocations; 333 per
        // thread stay live for the check. Each thread touches only its own got[t], so no lock is
        // needed.
        if (i % 3 == 0) {
          Mem().Free(got[t].back());
          got[t].pop_back();
        }
      }
    });
  for (auto& th : threads) th.join();
  std::set<ScriptAddr> all;
  for (auto& v : got)
    for (ScriptAddr a : v) {
      EXPECT_TRUE(all.insert(a).second);
      EXPECT_EQ(Mem().BlockSize(a), 48u);
    }
  for (ScriptAddr a : all) Mem().Free(a);
}

}  // namespace
}  // namespace qelm
