// Seeds of the sound loader and the CD track reader: WAVE files with PCM and
// MS-ADPCM data built like the sound tests build them, Ogg Vorbis tones and
// hand-built Vorbis streams.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_writers.h"
#include "support/sound_fixtures.h"
#include "support/vorbis_stream_writer.h"

namespace qelm::fuzz {

namespace {

std::string Tone16(int frames, int channels) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames * channels; ++i) samples.push_back(static_cast<int16_t>((i % 40 - 20) * 900));
  return test::Samples16(samples);
}

std::string AdpcmBlocks(int blocks, uint32_t channels, uint32_t block_align) {
  std::string data;
  for (int b = 0; b < blocks; ++b) {
    std::string block;
    for (uint32_t c = 0; c < channels; ++c) block += static_cast<char>(b % 7);
    for (uint32_t c = 0; c < channels; ++c) block += test::Le16Bytes(16 + 8 * b);
    for (uint32_t c = 0; c < 2 * channels; ++c) block += test::Le16Bytes(static_cast<uint32_t>(100 * c));
    while (block.size() < block_align) block += static_cast<char>(0x17 * (block.size() + b));
    data += block.substr(0, block_align);
  }
  return data;
}

}  // namespace

std::vector<Seed> SoundSeeds() {
  std::vector<Seed> seeds = {
      {"sound", "pcm8.wav", test::PcmWave(1, 8000, 8, std::string(64, '\x90'))},
      {"sound", "pcm16_stereo.wav", test::PcmWave(2, 22050, 16, Tone16(100, 2))},
      {"sound", "adpcm_mono.wav", test::AdpcmWave(1, 22050, 64, 116, AdpcmBlocks(3, 1, 64))},
      {"sound", "adpcm_stereo.wav", test::AdpcmWave(2, 22050, 128, 116, AdpcmBlocks(2, 2, 128))},
      {"sound", "tone_mono.ogg", EncodeOggTone(1, 8000, 1500, 0.0f)},
      {"sound", "tone_stereo.ogg", EncodeOggTone(2, 22050, 3000, 0.2f)},
  };
  // Hand-built streams reach the residue types the encoder does not use.
  for (uint32_t type : {0u, 1u, 2u}) {
    test::VorbisStreamOptions options;
    options.residue_type = type;
    seeds.push_back({"sound", "residue" + std::to_string(type) + ".ogg", test::VorbisStream(options)});
  }
  return seeds;
}

}  // namespace qelm::fuzz
