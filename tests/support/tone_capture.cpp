/*
 * Renders the sound or music output into one channel of floats and measures how well it matches a
 * sine wave. Both captures share CaptureLeft and differ in sample type, render call and scale.
 * Rendering advances the output, so successive captures give successive stretches of it.
 * AnalyseTone works on the captured samples alone: it finds the heard span first, then counts
 * silent gaps within it, then measures the error.
 */
#include "support/tone_capture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "media/mixer.h"
#include "platform/sdl_music_audio.h"

namespace qelm::test {

namespace {

constexpr float kFloor = 1e-3f;   // louder than this is heard
constexpr float kSilent = 1e-6f;  // at most this is silence
constexpr double kLoud = 0.02;    // where the ideal tone is at least this loud, silence is a fault

// Pulls `frames` stereo frames from an output in device-sized blocks and
// keeps the left channel, scaled.
template <typename Sample, typename Render>
std::vector<float> CaptureLeft(uint32_t frames, Render render, float scale) {
  std::vector<float> left;
  std::vector<Sample> block(2 * kDeviceBlockFrames);
  while (left.size() < frames) {
    // For 2500 frames the blocks are 1024, 1024 and 452, so exactly the requested count is
    // captured.
    const uint32_t n = std::min<uint32_t>(kDeviceBlockFrames, frames - static_cast<uint32_t>(left.size()));
    render(block.data(), n);
    // Samples are interleaved as left, right, so index 2 * i is the left one.
    for (uint32_t i = 0; i < n; ++i) left.push_back(static_cast<float>(block[2 * i]) * scale);
  }
  return left;
}

}  // namespace

// Amplitude 1.0 peaks at 32767, the top of the 16-bit range; a larger value would not fit the
// cast.
std::vector<int16_t> SineSamples(uint32_t rate, uint32_t frames, double hz, double amplitude) {
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
  return s;
}

std::vector<float> CaptureSoundOutput(uint32_t frames) {
  return CaptureLeft<float>(frames, [](float* block, uint32_t n) { RenderMixer(block, n); }, 1.0f);
}

std::vector<float> CaptureMusicOutput(uint32_t frames) {
  return CaptureLeft<int16_t>(
      frames, [](int16_t* block, uint32_t n) { RenderMusic(block, static_cast<int>(n)); }, 1.0f / 32768.0f);
}

ToneReport AnalyseTone(const std::vector<float>& channel, uint32_t rate, double hz, double amplitude, int64_t start,
                       int64_t length) {
  ToneReport r;
  const int64_t n = static_cast<int64_t>(channel.size());
  for (int64_t i = 0; i < n; ++i) {
    // Quiet frames are skipped rather than ending the span, so the zero crossings of the wave do
    // not cut it short.
    if (std::fabs(channel[static_cast<size_t>(i)]) <= kFloor) continue;
    if (r.first < 0) r.first = i;
    r.last = i;
  }
  const auto ideal = [&](int64_t i) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i - start) / rate);
  };
  // Gaps count only between the first and last heard frame, and where the ideal wave is loud, so
  // its own zero crossings are not taken for dropouts. With nothing heard, both ends are -1 and,
  // for a `start` of 0 or more, the count stays 0; check `first` to detect that case.
  for (int64_t i = std::max(r.first, start); i <= std::min(r.last, start + length - 1); ++i)
    if (std::fabs(channel[static_cast<size_t>(i)]) <= kSilent && std::fabs(ideal(i)) >= kLoud) ++r.silent_frames;
  // At 44100 Hz this is 88 frames. `start` plus this edge must not be negative, since the loop
  // below indexes the channel from there.
  const int64_t edge = rate / 500;
  for (int64_t i = start + edge; i < std::min(n, start + length - edge); ++i) {
    const double e = std::fabs(channel[static_cast<size_t>(i)] - ideal(i));
    if (e > r.worst_error) r.worst_error = e, r.worst_at = i;
  }
  return r;
}

std::string ToneReport::Describe(uint32_t rate) const {
  const auto ms = [&](int64_t frames) { return std::to_string(static_cast<double>(frames) * 1000.0 / rate); };
  return "heard from " + ms(first) + " ms for " + ms(HeardFrames()) + " ms, " + std::to_string(silent_frames) +
         " silent frames, worst error " + std::to_string(worst_error) + " at " + ms(worst_at) + " ms";
}

}  // namespace qelm::test
