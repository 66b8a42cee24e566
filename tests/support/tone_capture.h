// Captures of the mixed output and their analysis as a sine tone: the
// sound output rendered in device-sized blocks on the test clock, the music
// output (MIDI and CD) likewise, and where a captured tone is heard, where
// it falls silent and how far it strays from the ideal wave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelm::test {

// The device's block size: both outputs are pulled in blocks of this many
// frames, as SDL's audio thread does.
inline constexpr uint32_t kDeviceBlockFrames = 1024;

// A sine tone of `frames` frames at `rate` as 16-bit samples (mono),
// starting at phase 0.
std::vector<int16_t> SineSamples(uint32_t rate, uint32_t frames, double hz, double amplitude);

// `frames` frames of the sound output (the mixer), left channel; whole
// blocks but for the last.
std::vector<float> CaptureSoundOutput(uint32_t frames);
// `frames` frames of the music output, left channel, scaled to -1..1.
std::vector<float> CaptureMusicOutput(uint32_t frames);

struct ToneReport {
  int64_t first = -1;         // first frame louder than the floor; -1 when all is silent
  int64_t last = -1;          // last such frame
  int64_t silent_frames = 0;  // frames of the tone's span heard silent where it is loud
  double worst_error = 0;     // largest distance from the ideal tone, away from its edges
  int64_t worst_at = -1;
  // Frames from the first to the last heard frame.
  int64_t HeardFrames() const { return first < 0 ? 0 : last - first + 1; }
  std::string Describe(uint32_t rate) const;
};

// Compares a captured channel at `rate` with the tone `amplitude` x
// sin(2 pi hz (frame - start) / rate) over `length` frames from `start`.
// The error is taken from 2 ms after the start to 2 ms before the end
// (the interpolator's edges).
ToneReport AnalyseTone(const std::vector<float>& channel, uint32_t rate, double hz, double amplitude, int64_t start,
                       int64_t length);

}  // namespace qelm::test
