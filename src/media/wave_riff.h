// The RIFF WAVE reader: finds the format and data chunks of a WAVE file held
// in memory and reads the format record. Every chunk it returns lies wholly
// inside the image.
#pragma once

#include <cstdint>
#include <vector>

namespace qelm {

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatMsAdpcm = 2;

// The wave format record of a "fmt " chunk; the ADPCM fields are read for
// format tag 2 only.
struct WaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avg_bytes = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint16_t extra_size = 0;
  uint16_t samples_per_block = 0;
  std::vector<int16_t> coefficients;  // pairs: first, second
};

struct WaveChunks {
  WaveFormat format;
  uint32_t data_offset = 0;  // first byte of the data chunk's contents
  uint32_t data_size = 0;
};

// Parses the first RIFF "WAVE" form of the image: its "fmt " chunk and the
// "data" chunk after it. False for anything malformed: a missing chunk, a
// chunk that runs past the image, a format record too short for its tag.
bool ParseWaveImage(const uint8_t* image, uint32_t size, WaveChunks& out);

}  // namespace qelm
