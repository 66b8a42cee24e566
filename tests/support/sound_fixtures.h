// Builders of small sound files for the sound tests: RIFF chunks, WAVE
// files with PCM or MS-ADPCM data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelm::test {

inline std::string Le16Bytes(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string Le32Bytes(uint32_t v) { return Le16Bytes(v & 0xFFFF) + Le16Bytes(v >> 16); }

// One chunk: id, size, contents, the pad byte after odd contents. `size`
// overrides the stated size when given.
inline std::string RiffChunk(const std::string& id, const std::string& contents, int64_t size = -1) {
  std::string c = id + Le32Bytes(size < 0 ? static_cast<uint32_t>(contents.size()) : static_cast<uint32_t>(size)) + contents;
  if (contents.size() & 1) c += '\0';
  return c;
}
inline std::string RiffWave(const std::string& chunks) { return RiffChunk("RIFF", "WAVE" + chunks); }

inline std::string PcmFormatChunk(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
  const uint32_t align = channels * bits / 8;
  return RiffChunk("fmt ", Le16Bytes(tag) + Le16Bytes(channels) + Le32Bytes(rate) + Le32Bytes(rate * align) +
                               Le16Bytes(align) + Le16Bytes(bits));
}

inline std::string PcmWave(uint32_t channels, uint32_t rate, uint32_t bits, const std::string& data) {
  return RiffWave(PcmFormatChunk(1, channels, rate, bits) + RiffChunk("data", data));
}

// 16-bit samples as little-endian bytes.
inline std::string Samples16(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) s += Le16Bytes(static_cast<uint16_t>(v));
  return s;
}

// The seven standard coefficient pairs of MS-ADPCM files.
inline const std::vector<int16_t>& StandardAdpcmCoefficients() {
  static const std::vector<int16_t> c = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
  return c;
}

inline std::string AdpcmFormatChunk(uint32_t channels, uint32_t rate, uint32_t block_align, uint32_t samples_per_block,
                                    const std::vector<int16_t>& coefficients = StandardAdpcmCoefficients()) {
  std::string f = Le16Bytes(2) + Le16Bytes(channels) + Le32Bytes(rate) +
                  Le32Bytes(rate * block_align / samples_per_block) + Le16Bytes(block_align) + Le16Bytes(4) +
                  Le16Bytes(static_cast<uint32_t>(4 + 2 * coefficients.size())) + Le16Bytes(samples_per_block) +
                  Le16Bytes(static_cast<uint32_t>(coefficients.size() / 2));
  for (int16_t c : coefficients) f += Le16Bytes(static_cast<uint16_t>(c));
  return RiffChunk("fmt ", f);
}

inline std::string AdpcmWave(uint32_t channels, uint32_t rate, uint32_t block_align, uint32_t samples_per_block,
                             const std::string& data) {
  return RiffWave(AdpcmFormatChunk(channels, rate, block_align, samples_per_block) + RiffChunk("data", data));
}

}  // namespace qelm::test

namespace qelm::test {

// A mono MS-ADPCM block header: predictor 0, delta 16, both samples 0.
inline std::string AdpcmHeaderBytes() { return std::string(1, '\0') + Le16Bytes(16) + Le16Bytes(0) + Le16Bytes(0); }

}  // namespace qelm::test
