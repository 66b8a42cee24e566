#include "media/wave_riff.h"

#include <algorithm>
#include <cstring>

namespace qelm {

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Chunk {
  uint32_t contents = 0;  // offset of the contents
  uint32_t size = 0;
};

// Finds the chunk `id` among the chunks from `at` up to `end`. The chunk's
// header must lie before `end` and its contents within `limit`: the search
// keeps to the form, while a chunk found in it may run past a RIFF size that
// its writer left short, as long as it stays inside the image.
bool FindChunk(const uint8_t* image, uint64_t at, uint64_t end, uint64_t limit, const char* id, Chunk& found) {
  while (at + 8 <= end) {
    const uint32_t size = Le32(image + at + 4);
    if (std::memcmp(image + at, id, 4) == 0) {
      if (at + 8 + size > limit) return false;
      found.contents = static_cast<uint32_t>(at + 8);
      found.size = size;
      return true;
    }
    at += 8 + uint64_t{size} + (size & 1);
  }
  return false;
}

bool ReadFormat(const uint8_t* p, uint32_t size, WaveFormat& f) {
  if (size < 16) return false;
  f.tag = Le16(p);
  f.channels = Le16(p + 2);
  f.rate = Le32(p + 4);
  f.avg_bytes = Le32(p + 8);
  f.block_align = Le16(p + 12);
  f.bits = Le16(p + 14);
  if (f.tag != kWaveFormatMsAdpcm) return true;
  if (size < 22) return false;
  f.extra_size = Le16(p + 16);
  f.samples_per_block = Le16(p + 18);
  const uint32_t count = Le16(p + 20);
  if (size < 22 + 4 * count) return false;
  f.coefficients.resize(2 * count);
  for (uint32_t i = 0; i < 2 * count; ++i) f.coefficients[i] = static_cast<int16_t>(Le16(p + 22 + 2 * i));
  return true;
}

}  // namespace

bool ParseWaveImage(const uint8_t* image, uint32_t size, WaveChunks& out) {
  if (!image) return false;
  // The first RIFF form of type WAVE among the top-level chunks. A RIFF
  // size beyond the image is taken as the image's end.
  uint64_t at = 0, form_end = 0;
  bool found = false;
  while (at + 12 <= size) {
    const uint32_t chunk = Le32(image + at + 4);
    if (std::memcmp(image + at, "RIFF", 4) == 0 && chunk >= 4 && std::memcmp(image + at + 8, "WAVE", 4) == 0) {
      form_end = std::min<uint64_t>(at + 8 + chunk, size);
      found = true;
      break;
    }
    at += 8 + uint64_t{chunk} + (chunk & 1);
  }
  if (!found) return false;
  Chunk fmt, data;
  if (!FindChunk(image, at + 12, form_end, size, "fmt ", fmt)) return false;
  if (!ReadFormat(image + fmt.contents, fmt.size, out.format)) return false;
  const uint64_t after_fmt = uint64_t{fmt.contents} + fmt.size + (fmt.size & 1);
  if (!FindChunk(image, after_fmt, form_end, size, "data", data)) return false;
  out.data_offset = data.contents;
  out.data_size = data.size;
  return true;
}

}  // namespace qelm
