// The BGR24 key spans called straight on rows that sit against pages the
// process may not touch: every read and write must stay within the rows'
// own bytes (planes live in script memory, where a stray byte is another
// block's), and the bytes must be those of the pixel-by-pixel rule, on
// every vector form the processor runs, at widths about the block sizes
// (16 pixels for SSE2, 32 for AVX2, the last block of a row overlapping
// the one before it), with no hit, a few, about half or all.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/kernels/span_key_bytes.h"
#include "graphics/kernels/span_key_runs.h"
#include "graphics/kernels/span_simd.h"

namespace qelm {
namespace {

// `bytes` bytes of their own pages with a page no one may touch on each
// side: the bytes start right after the lower one (kAtStart) or end right
// before the upper one (kAtEnd).
class GuardedBytes {
 public:
  enum Place { kAtStart, kAtEnd };
  GuardedBytes(size_t bytes, Place place) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    pages_ = (bytes + page - 1) / page * page;
    size_ = pages_ + 2 * page;
    void* m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(m);
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + page + pages_, page, PROT_NONE);
    data_ = place == kAtStart ? base_ + page : base_ + page + pages_ - bytes;
  }
  ~GuardedBytes() {
    if (base_) munmap(base_, size_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t pages_ = 0, size_ = 0;
};

constexpr uint32_t kKey = 0x3A6C5E;  // 0x00RRGGBB: bytes 5E 6C 3A

enum class Hits { kNone, kFew, kHalf, kAll };

// Pixel i of a row: the key where the pattern says so, else noise that
// often shares one or two bytes with the key (so that the block screens
// see words that nearly match).
void PutPixel(uint8_t* p, uint32_t i, Hits hits, uint32_t seed) {
  uint32_t z = (i + seed) * 0x9E3779B1u;
  z = (z ^ z >> 15) * 0x2C1B3C6Du;
  z ^= z >> 13;
  const bool hit = hits == Hits::kAll || (hits == Hits::kHalf && (z & 1)) || (hits == Hits::kFew && z % 37 == 0);
  uint32_t v = hit ? kKey : z >> 8;
  if (!hit && z % 3 == 0) v = kKey ^ (0xFFu << (8 * (z >> 4 & 1)));  // one or two of the key's bytes kept
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
}

// The rule pixel by pixel, in order: a source key draws the source pixels
// that differ from the key, a destination key those whose destination
// equals it. Each pixel sees the ones drawn before it where the rows meet.
void KeyByPixels(bool dst_key, uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* compared = dst_key ? d + 3 * i : s + 3 * i;
    const uint32_t v = uint32_t(compared[0]) | uint32_t(compared[1]) << 8 | uint32_t(compared[2]) << 16;
    if ((v == kKey) == dst_key) std::memmove(d + 3 * i, s + 3 * i, 3);
  }
}

// The forms the processor runs: SSE2 alone, then AVX2 where it has it.
std::vector<bool> Avx2Forms() {
  kernels::UseAvx2Spans(true);
  std::vector<bool> forms{false};
  if (kernels::HasAvx2Spans()) forms.push_back(true);
  return forms;
}

constexpr int32_t kWidths[] = {1,  2,  5,  15, 16, 17, 31, 32, 33, 47, 48,  49,  63,
                               64, 65, 95, 96, 97, 98, 127, 128, 129, 161, 200};
constexpr Hits kHits[] = {Hits::kNone, Hits::kFew, Hits::kHalf, Hits::kAll};

class KeyBytesBounds : public ::testing::Test {
 protected:
  void TearDown() override { kernels::UseAvx2Spans(true); }
};

#if defined(__SSE2__)
// One row: the whole-run form and then the pixel lanes and pixels after
// it, as the key rows call them, with each row flush against the guard on
// either side.
TEST_F(KeyBytesBounds, RowsKeepToTheirBytes) {
  constexpr kernels::KeyRule kRule{0xFFFFFF, 0xFFFFFF, 0, 0};
  for (const bool avx2 : Avx2Forms())
  for (const bool dst_key : {false, true})
  for (const Hits hits : kHits)
  for (const auto place : {GuardedBytes::kAtStart, GuardedBytes::kAtEnd})
  for (const int32_t w : kWidths) {
    const size_t bytes = 3 * size_t(w);
    GuardedBytes d(bytes, place), s(bytes, place);
    ASSERT_NE(d.data(), nullptr);
    ASSERT_NE(s.data(), nullptr);
    std::vector<uint8_t> expected(bytes);
    for (int32_t i = 0; i < w; ++i) {
      PutPixel(s.data() + 3 * i, uint32_t(i), dst_key ? Hits::kNone : hits, 1);
      PutPixel(d.data() + 3 * i, uint32_t(i), dst_key ? hits : Hits::kNone, 2);
    }
    std::memcpy(expected.data(), d.data(), bytes);
    KeyByPixels(dst_key, expected.data(), s.data(), w);
    kernels::UseAvx2Spans(avx2);
    int32_t done = dst_key ? kernels::KeyRunSpan<3, 3, true, false>(d.data(), s.data(), w, kKey, kRule)
                           : kernels::KeyRunSpan<3, 3, false, false>(d.data(), s.data(), w, kKey, kRule);
    ASSERT_LE(done, w);
    KeyByPixels(dst_key, d.data() + 3 * done, s.data() + 3 * done, w - done);
    ASSERT_EQ(0, std::memcmp(d.data(), expected.data(), bytes))
        << (dst_key ? "dst" : "src") << " key, avx2 " << avx2 << " hits " << int(hits) << " width " << w
        << " at " << (place == GuardedBytes::kAtStart ? "start" : "end");
  }
}

// A row drawn onto bytes of its own source, ahead of it or behind it by
// at least a pixel: each form gives the bytes of the walk pixel by pixel,
// in which a pixel read after an earlier one wrote it is read as written.
TEST_F(KeyBytesBounds, RowsOverTheirOwnSourceKeepPixelOrder) {
  constexpr kernels::KeyRule kRule{0xFFFFFF, 0xFFFFFF, 0, 0};
  constexpr int32_t kW = 130;
  for (const bool avx2 : Avx2Forms())
  for (const bool dst_key : {false, true})
  for (const Hits hits : {Hits::kFew, Hits::kHalf})
  for (int32_t shift = -110; shift <= 110; ++shift) {
    if (shift > -3 && shift < 3) continue;
    const size_t bytes = 3 * size_t(kW) + size_t(shift < 0 ? -shift : shift);
    GuardedBytes row(bytes, GuardedBytes::kAtEnd);
    ASSERT_NE(row.data(), nullptr);
    for (size_t i = 0; i < bytes / 3; ++i) PutPixel(row.data() + 3 * i, uint32_t(i), hits, 5);
    uint8_t* d = row.data() + (shift > 0 ? shift : 0);
    const uint8_t* s = row.data() + (shift < 0 ? -shift : 0);
    std::vector<uint8_t> expected(row.data(), row.data() + bytes);
    KeyByPixels(dst_key, expected.data() + (d - row.data()), expected.data() + (s - row.data()), kW);
    kernels::UseAvx2Spans(avx2);
    const int32_t done = dst_key ? kernels::KeyRunSpan<3, 3, true, false>(d, s, kW, kKey, kRule)
                                 : kernels::KeyRunSpan<3, 3, false, false>(d, s, kW, kKey, kRule);
    KeyByPixels(dst_key, d + 3 * done, s + 3 * done, kW - done);
    ASSERT_EQ(0, std::memcmp(row.data(), expected.data(), bytes))
        << (dst_key ? "dst" : "src") << " key, avx2 " << avx2 << " hits " << int(hits) << " shift " << shift;
  }
}
#endif

// A rectangle of rows, top down and bottom up, the rows one after the
// other or a few bytes apart: its first byte right after a guard page or
// its last byte right before one. Where the rectangle form leaves the rows
// to the row walk, nothing may have been drawn.
TEST_F(KeyBytesBounds, RectanglesKeepToTheirBytes) {
  constexpr int32_t kRows = 3;
  for (const bool avx2 : Avx2Forms())
  for (const bool dst_key : {false, true})
  for (const Hits hits : kHits)
  for (const auto place : {GuardedBytes::kAtStart, GuardedBytes::kAtEnd})
  for (const ptrdiff_t gap : {0, 5})
  for (const bool bottom_up : {false, true})
  for (const int32_t w : kWidths) {
    const ptrdiff_t pitch = 3 * ptrdiff_t{w} + gap;
    const size_t bytes = size_t(pitch) * (kRows - 1) + 3 * size_t(w);
    GuardedBytes d(bytes, place), s(bytes, place);
    ASSERT_NE(d.data(), nullptr);
    ASSERT_NE(s.data(), nullptr);
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t i = 0; i < w; ++i) {
        const uint32_t at = uint32_t(y * 1000 + i);
        PutPixel(s.data() + y * pitch + 3 * i, at, dst_key ? Hits::kNone : hits, 3);
        PutPixel(d.data() + y * pitch + 3 * i, at, dst_key ? hits : Hits::kNone, 4);
      }
    std::vector<uint8_t> before(d.data(), d.data() + bytes), expected = before;
    for (int32_t y = 0; y < kRows; ++y) KeyByPixels(dst_key, expected.data() + y * pitch, s.data() + y * pitch, w);
    kernels::UseAvx2Spans(avx2);
    const ptrdiff_t first = bottom_up ? (kRows - 1) * pitch : 0, step = bottom_up ? -pitch : pitch;
    const bool drawn =
        dst_key ? kernels::KeyRectBgrBytesSpan<true>(d.data() + first, step, s.data() + first, step, w, kRows, kKey)
                : kernels::KeyRectBgrBytesSpan<false>(d.data() + first, step, s.data() + first, step, w, kRows, kKey);
    const std::vector<uint8_t>& want = drawn ? expected : before;
    ASSERT_EQ(0, std::memcmp(d.data(), want.data(), bytes))
        << (dst_key ? "dst" : "src") << " key, avx2 " << avx2 << " hits " << int(hits) << " width " << w << " gap "
        << gap << (bottom_up ? " bottom up" : " top down") << " drawn " << drawn << " at "
        << (place == GuardedBytes::kAtStart ? "start" : "end");
  }
}

}  // namespace
}  // namespace qelm
