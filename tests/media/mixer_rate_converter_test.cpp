// The rate converter: output does not depend on how the input and output
// are cut into blocks, a flushed input comes out to its exact length, and
// equal rates pass the frames through unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "media/mixer_rate_converter.h"

namespace qelm {
namespace {

std::vector<float> Noise(uint32_t frames, uint32_t channels) {
  std::vector<float> v(size_t{frames} * channels);
  uint32_t x = 12345;
  for (float& f : v) {
    x = x * 1103515245u + 12345u;
    f = static_cast<float>(static_cast<int32_t>(x >> 8) % 20000) / 40000.0f;
  }
  return v;
}

// Converts `in` feeding `put` frames at a time and taking `get` at a time,
// then flushes; returns every output frame.
std::vector<float> Convert(const std::vector<float>& in, uint32_t channels, uint32_t from, uint32_t to, uint32_t put,
                           uint32_t get) {
  RateConverter c(channels, from, to);
  std::vector<float> out, block(size_t{get} * channels);
  const uint32_t frames = static_cast<uint32_t>(in.size() / channels);
  uint32_t at = 0;
  for (;;) {
    const uint32_t n = c.Get(block.data(), get);
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * channels));
    if (n == get) continue;
    if (at == frames) {
      if (c.Drained()) break;
      c.Flush();
      continue;
    }
    const uint32_t count = std::min(put, frames - at);
    c.Put(in.data() + size_t{at} * channels, count);
    at += count;
  }
  return out;
}

TEST(RateConverter, OutputDoesNotDependOnTheBlocks) {
  const struct {
    uint32_t channels, from, to;
  } cases[] = {{2, 48000, 44100}, {1, 8000, 44100}, {2, 96000, 44100}, {2, 22050, 44100}, {1, 44101, 44100}};
  const uint32_t blocks[][2] = {{1, 1}, {7, 1024}, {1000, 13}, {4096, 4096}};
  for (const auto& c : cases) {
    const std::vector<float> in = Noise(c.from / 5, c.channels);  // 200 ms
    const std::vector<float> whole = Convert(in, c.channels, c.from, c.to, 1 << 20, 1 << 20);
    // Exactly as many frames as the input lasts at the output's rate.
    const uint64_t frames = (uint64_t{c.from / 5} * c.to + c.from - 1) / c.from;
    EXPECT_EQ(whole.size(), frames * c.channels) << c.from;
    for (const auto& b : blocks) EXPECT_EQ(Convert(in, c.channels, c.from, c.to, b[0], b[1]), whole) << c.from << " " << b[0] << " " << b[1];
  }
}

TEST(RateConverter, EqualRatesPassFramesThrough) {
  const std::vector<float> in = Noise(5000, 2);
  EXPECT_EQ(Convert(in, 2, 44100, 44100, 333, 1024), in);
}

TEST(RateConverter, LooksAheadOnlyAFewFrames) {
  RateConverter c(1, 48000, 44100);
  const std::vector<float> in = Noise(4800, 1);
  std::vector<float> out(1024);
  EXPECT_EQ(c.Get(out.data(), 10), 0u);  // nothing put yet
  const uint32_t span = 1024 * 48000 / 44100;  // input frames 1024 output frames cover
  const uint32_t need = c.InputNeeded(1024);
  EXPECT_GT(need, span);
  EXPECT_LT(need, span + 32);
  c.Put(in.data(), need);
  EXPECT_EQ(c.Get(out.data(), 1024), 1024u);
  EXPECT_EQ(c.Get(out.data(), 1), 0u);
  EXPECT_EQ(c.HeldFrames(), need - span);
}

}  // namespace
}  // namespace qelm
