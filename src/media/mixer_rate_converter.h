// Converts interleaved float frames from one sample rate to another with a
// band-limited (windowed-sinc) interpolator. Output frame k lies exactly at
// input time k x from / to: the position is kept as an exact fraction, so
// blocks of any size join without a gap or a step in phase, and nothing is
// lost to rounding. The converter looks a few input frames ahead of the
// frame it produces; those frames are held until more input comes or the
// input is flushed at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qelm {

class RateConverter {
 public:
  RateConverter(uint32_t channels, uint32_t from_rate, uint32_t to_rate);

  uint32_t Channels() const { return channels_; }
  uint32_t FromRate() const { return from_; }
  uint32_t ToRate() const { return to_; }

  // Input frames still missing before the next `count` output frames can
  // be produced (0 once the input was flushed).
  uint32_t InputNeeded(uint32_t count) const;
  void Put(const float* frames, uint32_t count);
  // Produces up to `count` output frames; fewer when input is missing, or
  // after a flush when the input's end is reached.
  uint32_t Get(float* frames, uint32_t count);
  // The input has ended: the frames still held are produced by the next
  // Gets (the filter sees silence after the end). A later Put continues the
  // input directly after its end.
  void Flush();
  // True after a flush once every held frame is out.
  bool Drained() const;
  // Input frames taken but not yet heard (the look-ahead).
  uint32_t HeldFrames() const;
  // Forgets all input: the next frame put is the start of a new sound.
  void Clear();

 private:
  int64_t LastAvailable() const;
  void Produce(float* out);
  void DropHistory();

  uint32_t channels_;
  uint32_t from_, to_;
  double cutoff_;     // of the filter, as a fraction of the input's Nyquist rate
  int32_t width_;     // taps on each side of the output's position, in input frames
  std::vector<float> history_;  // input frames from base_ on, channels interleaved
  int64_t base_ = 0;            // input index of the first frame in history_
  int64_t end_ = 0;             // input index after the last frame put
  int64_t index_ = 0;           // integral part of the next output's input position
  uint64_t phase_ = 0;          // fractional part, in units of 1 / to_
  bool flushed_ = false;
  std::vector<float> weights_;  // of the current output, when not tabulated
  uint64_t phase_step_ = 1;     // phases are multiples of this
  std::shared_ptr<const std::vector<float>> phase_table_;  // weights by phase / phase_step_
};

}  // namespace qelm
