#include "media/mixer_rate_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qelm {

namespace {

// The interpolation kernel: sinc under a Kaiser window, tabulated over its
// zero crossings.
constexpr int kZeroCrossings = 10;
constexpr int kTableSteps = 512;  // table entries per zero crossing
constexpr double kKaiserBeta = 8.6;
// Lowering the cut-off below the output's Nyquist rate keeps the filter's
// transition band from folding back when the rate goes down.
constexpr double kDownsampleCutoff = 0.97;
// History frames dropped at once (dropping frame by frame would move the
// whole history for every output frame).
constexpr int64_t kDropChunk = 512;

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

using KernelTable = std::array<float, kZeroCrossings * kTableSteps + 2>;

const KernelTable& Kernel() {
  static const KernelTable table = [] {
    KernelTable t{};
    const double norm = BesselI0(kKaiserBeta);
    for (int i = 0; i < kZeroCrossings * kTableSteps + 1; ++i) {
      const double u = static_cast<double>(i) / kTableSteps;
      const double r = u / kZeroCrossings;
      const double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
      const double sinc = i == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
      t[static_cast<size_t>(i)] = static_cast<float>(sinc * window);
    }
    return t;
  }();
  return table;
}

// The kernel at u zero crossings from its centre (0 beyond the last).
double KernelAt(double u) {
  u = std::fabs(u) * kTableSteps;
  if (u >= kZeroCrossings * kTableSteps) return 0.0;
  const KernelTable& t = Kernel();
  const auto i = static_cast<size_t>(u);
  const double f = u - static_cast<double>(i);
  return t[i] + (t[i + 1] - t[i]) * f;
}

}  // namespace

RateConverter::RateConverter(uint32_t channels, uint32_t from_rate, uint32_t to_rate)
    : channels_(channels), from_(from_rate), to_(to_rate) {
  cutoff_ = from_ > to_ ? kDownsampleCutoff * to_ / from_ : 1.0;
  width_ = from_ == to_ ? 0 : static_cast<int32_t>(std::ceil(kZeroCrossings / cutoff_));
  weights_.resize(static_cast<size_t>(2 * width_));
  Clear();
}

void RateConverter::Clear() {
  // Before the first frame the input is silent.
  base_ = -width_;
  history_.assign(static_cast<size_t>(width_) * channels_, 0.0f);
  end_ = 0;
  index_ = 0;
  phase_ = 0;
  flushed_ = false;
}

uint32_t RateConverter::InputNeeded(uint32_t count) const {
  if (!count) return 0;
  const int64_t last = index_ + static_cast<int64_t>((phase_ + uint64_t{count - 1} * from_) / to_);
  const int64_t needed = last + width_ + 1 - end_;
  return needed > 0 ? static_cast<uint32_t>(needed) : 0;
}

void RateConverter::Put(const float* frames, uint32_t count) {
  history_.insert(history_.end(), frames, frames + size_t{count} * channels_);
  end_ += count;
  flushed_ = false;
}

void RateConverter::Flush() { flushed_ = true; }

bool RateConverter::Drained() const { return flushed_ && index_ >= end_; }

uint32_t RateConverter::HeldFrames() const { return end_ > index_ ? static_cast<uint32_t>(end_ - index_) : 0; }

int64_t RateConverter::LastAvailable() const { return end_ - 1; }

// One output frame at the current position: the weighted sum of the input
// frames around it (silence after the end of flushed input).
void RateConverter::Produce(float* out) {
  if (width_ == 0) {
    const float* in = history_.data() + static_cast<size_t>(index_ - base_) * channels_;
    std::copy(in, in + channels_, out);
    return;
  }
  const double frac = static_cast<double>(phase_) / to_;
  const int64_t first = index_ - width_ + 1;
  double sum = 0.0;
  for (int32_t t = 0; t < 2 * width_; ++t) {
    const double x = frac + static_cast<double>(width_ - 1 - t);  // position minus the tap's input time
    const double w = KernelAt(cutoff_ * x);
    weights_[static_cast<size_t>(t)] = static_cast<float>(w);
    sum += w;
  }
  const float scale = sum != 0.0 ? static_cast<float>(1.0 / sum) : 0.0f;
  const int64_t taps = std::min<int64_t>(2 * width_, end_ - first);
  for (uint32_t c = 0; c < channels_; ++c) {
    const float* in = history_.data() + static_cast<size_t>(first - base_) * channels_ + c;
    float acc = 0.0f;
    for (int64_t t = 0; t < taps; ++t) acc += weights_[static_cast<size_t>(t)] * in[static_cast<size_t>(t) * channels_];
    out[c] = acc * scale;
  }
}

void RateConverter::DropHistory() {
  const int64_t keep_from = index_ - std::max(width_ - 1, 0);  // the lowest tap of the next output
  const int64_t drop = std::min(keep_from, end_) - base_;
  if (drop < kDropChunk) return;
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop * channels_));
  base_ += drop;
}

uint32_t RateConverter::Get(float* frames, uint32_t count) {
  uint32_t n = 0;
  while (n < count) {
    if (flushed_ ? index_ >= end_ : index_ + width_ > LastAvailable()) break;
    Produce(frames + size_t{n} * channels_);
    ++n;
    phase_ += from_;
    index_ += static_cast<int64_t>(phase_ / to_);
    phase_ %= to_;
  }
  DropHistory();
  return n;
}

}  // namespace qelm
