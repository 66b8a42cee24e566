// Sound: mixing 32 playing buffers into 10 s of 44.1 kHz stereo, and
// MS-ADPCM block decoding.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "media/adpcm_decode.h"
#include "media/mixer.h"
#include "media/mixer_buffer.h"

namespace qelm {
namespace {

// Times mixing 32 playing buffers into ten seconds of output, with and without effects, and
// decoding one stereo MS-ADPCM block. PlayingBuffers prepares and starts the buffers before
// timing; the vector it returns owns them, so MixTenSeconds keeps it alive while RenderMixer fills
// 1024-frame blocks. Fixed random seeds repeat the same input on every run.
std::vector<std::unique_ptr<SoundBuffer>> PlayingBuffers(int count, bool effects) {
  std::vector<std::unique_ptr<SoundBuffer>> buffers;
  std::mt19937 random(1);
  const uint32_t rates[] = {11025, 22050, 44100, 48000};
  for (int i = 0; i < count; ++i) {
    PcmFormat f;
    f.channels = static_cast<uint16_t>(1 + i % 2);
    f.bits = 16;
    f.rate = rates[i % 4];
    f.block_align = static_cast<uint16_t>(f.channels * 2);
    f.avg_bytes = f.rate * f.block_align;
    // The size is one second of audio: buffer 1 is stereo at 22050 Hz, so 88200 bytes or 44100
    // samples.
    auto b = CreateSoundBuffer(f, f.avg_bytes, kBufferFlagsWithEffects, nullptr);
    std::vector<int16_t> samples(f.avg_bytes / 2);
    for (auto& s : samples) s = static_cast<int16_t>(random() % 8000);
    b->Write(0, samples.data(), f.avg_bytes);
    // Spreads the buffers from -5000 for the first to 4300 for the 32nd.
    b->SetPan(static_cast<int32_t>(i * 300) - 5000);
    b->SetVolume(-600);
    if (effects) {
      const EffectKind kind = static_cast<EffectKind>(i % kEffectKinds);
      b->SetEffects(&kind, 1);
    }
    b->Play(true);
    buffers.push_back(std::move(b));
  }
  return buffers;
}

void MixTenSeconds(benchmark::State& state) {
  auto buffers = PlayingBuffers(32, state.range(0) != 0);
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    // Mixes whole blocks only: at 44100 Hz, 441000 frames take 431 calls.
    for (uint32_t done = 0; done < 10 * kMixerRate; done += 1024) RenderMixer(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 10 * kMixerRate);
}
BENCHMARK(MixTenSeconds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DecodeAdpcmBlocks(benchmark::State& state) {
  const std::vector<int16_t> coef = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
  // A stereo block has a 14-byte header holding two samples per channel; the other 2034 bytes hold
  // one nibble per channel each, giving 2036 frames.
  const AdpcmLayout layout{2, 2048, 2036, coef.data(), 7};
  std::vector<uint8_t> block(2048);
  std::mt19937 random(2);
  for (auto& b : block) b = static_cast<uint8_t>(random());
  // The first two bytes select each channel's coefficient pair and must stay below 7, which random
  // bytes would not ensure.
  block[0] = 1;
  block[1] = 3;
  block[2] = 16;
  block[4] = 16;
  std::vector<int16_t> out(2036 * 2);
  for (auto _ : state) {
    DecodeMsAdpcm(layout, block.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 2036);
  state.SetBytesProcessed(state.iterations() * 2048);
}
BENCHMARK(DecodeAdpcmBlocks);

}  // namespace
}  // namespace qelm
