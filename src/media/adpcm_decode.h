// Microsoft ADPCM: decoding of one block into 16-bit samples.
#pragma once

#include <cstdint>

namespace qelm {

struct AdpcmLayout {
  uint32_t channels = 0;           // 1 or 2
  uint32_t block_align = 0;        // bytes of one block
  uint32_t samples_per_block = 0;  // frames of one block
  const int16_t* coefficients = nullptr;  // pairs
  uint32_t coefficient_count = 0;         // pairs
};

// Whether blocks of this layout can be decoded: one or two channels, at
// least the two header frames, and the codes of a block fitting in it.
bool ValidAdpcmLayout(const AdpcmLayout& layout);

// Decodes one block of block_align bytes into samples_per_block x channels
// interleaved samples. False (out unspecified) when a predictor index of the
// block has no coefficient pair.
bool DecodeMsAdpcm(const AdpcmLayout& layout, const uint8_t* block, int16_t* out);

}  // namespace qelm
