/*
 * Decodes a block by predicting each sample from the two before it and adding a scaled 4-bit
 * correction. DecodeMsAdpcm loads one ChannelState per channel from the block header, then feeds
 * it the codes in turn. It checks only the predictor indexes, so the layout has to pass
 * ValidAdpcmLayout first.
 */
#include "media/adpcm_decode.h"

#include <algorithm>

namespace qelm {

namespace {

constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

int16_t Le16s(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// The decoder's arithmetic is 32-bit and wraps, as on the machines the
// format was made for (a damaged block can grow the step without bound).
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

struct ChannelState {
  int32_t c1 = 0, c2 = 0, delta = 0, s1 = 0, s2 = 0;
  int16_t Next(uint32_t code) {
    const int32_t prediction = Wrap(int64_t{s1} * c1 + int64_t{s2} * c2) >> 8;
    const int32_t signed_code = code >= 8 ? static_cast<int32_t>(code) - 16 : static_cast<int32_t>(code);
    const int32_t sample = std::clamp(Wrap(prediction + int64_t{signed_code} * delta), -32768, 32767);
    // The factors are in 256ths: code 0 at step 16 gives 230 x 16 >> 8 = 14, which the floor lifts
    // back to 16.
    delta = Wrap(int64_t{kAdaptation[code]} * delta) >> 8;
    if (delta < 16) delta = 16;
    s2 = s1;
    s1 = sample;
    return static_cast<int16_t>(sample);
  }
};

}  // namespace

bool ValidAdpcmLayout(const AdpcmLayout& l) {
  if (l.channels < 1 || l.channels > 2 || l.samples_per_block < 2) return false;
  if (l.block_align < 7 * l.channels) return false;
  // A byte holds two codes: a mono block of 256 bytes has 249 after its header, so at most 498 + 2
  // frames. The checks above keep both subtractions from wrapping.
  return uint64_t{l.samples_per_block - 2} * l.channels <= uint64_t{l.block_align - 7 * l.channels} * 2;
}

bool DecodeMsAdpcm(const AdpcmLayout& l, const uint8_t* block, int16_t* out) {
  const uint32_t ch = l.channels;
  ChannelState state[2];
  for (uint32_t c = 0; c < ch; ++c) {
    const uint32_t predictor = block[c];
    if (predictor >= l.coefficient_count) return false;
    state[c].c1 = l.coefficients[2 * predictor];
    state[c].c2 = l.coefficients[2 * predictor + 1];
    state[c].delta = Le16s(block + ch + 2 * c);
    state[c].s1 = Le16s(block + 3 * ch + 2 * c);
    state[c].s2 = Le16s(block + 5 * ch + 2 * c);
    // s2 is the older of the two header samples, so it is put out first.
    out[c] = static_cast<int16_t>(state[c].s2);
    out[ch + c] = static_cast<int16_t>(state[c].s1);
  }
  const uint8_t* codes = block + 7 * ch;
  const uint32_t total = (l.samples_per_block - 2) * ch;
  for (uint32_t i = 0; i < total; ++i) {
    const uint8_t byte = codes[i / 2];
    // The high half of a byte comes first; in stereo it belongs to the left channel and the low
    // half to the right.
    const uint32_t code = (i & 1) ? (byte & 0x0F) : (byte >> 4);
    out[2 * ch + i] = state[i % ch].Next(code);
  }
  return true;
}

}  // namespace qelm
