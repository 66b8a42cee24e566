#include "media/mixer_rate_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>
#include <utility>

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
// Rate pairs whose output positions fall on at most this many distinct
// fractions of an input frame get their weights computed once per fraction.
constexpr uint64_t kMaxTabulatedPhases = 4096;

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

// The weights of the 2 x width taps for an output at `frac` of an input
// frame past the centre tap, scaled to sum to 1.
void ComputeWeights(double frac, double cutoff, int32_t width, float* weights) {
  const auto kernel = [&](int32_t t) { return KernelAt(cutoff * (frac + static_cast<double>(width - 1 - t))); };
  double sum = 0.0;
  for (int32_t t = 0; t < 2 * width; ++t) sum += kernel(t);
  for (int32_t t = 0; t < 2 * width; ++t) weights[t] = static_cast<float>(sum != 0.0 ? kernel(t) / sum : 0.0);
}

// The weights of every phase of a rate pair, shared by its converters.
std::shared_ptr<const std::vector<float>> PhaseWeights(uint32_t from, uint32_t to, double cutoff, int32_t width) {
  static std::mutex lock;
  static std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<const std::vector<float>>> tables;
  std::lock_guard<std::mutex> hold(lock);
  auto& table = tables[{from, to}];
  if (!table) {
    const uint64_t step = std::gcd(from, to), phases = to / step;
    auto weights = std::make_shared<std::vector<float>>(phases * static_cast<uint64_t>(2 * width));
    for (uint64_t p = 0; p < phases; ++p)
      ComputeWeights(static_cast<double>(p * step) / to, cutoff, width, weights->data() + p * static_cast<uint64_t>(2 * width));
    table = std::move(weights);
  }
  return table;
}

}  // namespace

RateConverter::RateConverter(uint32_t channels, uint32_t from_rate, uint32_t to_rate)
    : channels_(channels), from_(from_rate), to_(to_rate) {
  cutoff_ = from_ > to_ ? kDownsampleCutoff * to_ / from_ : 1.0;
  width_ = from_ == to_ ? 0 : static_cast<int32_t>(std::ceil(kZeroCrossings / cutoff_));
  weights_.resize(static_cast<size_t>(2 * width_));
  phase_step_ = std::gcd(from_, to_);
  if (width_ && to_ / phase_step_ <= kMaxTabulatedPhases) phase_table_ = PhaseWeights(from_, to_, cutoff_, width_);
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
  const float* weights = weights_.data();
  if (phase_table_) {
    weights = phase_table_->data() + phase_ / phase_step_ * static_cast<uint64_t>(2 * width_);
  } else {
    ComputeWeights(static_cast<double>(phase_) / to_, cutoff_, width_, weights_.data());
  }
  const int64_t first = index_ - width_ + 1;
  const int64_t taps = std::min<int64_t>(2 * width_, end_ - first);
  for (uint32_t c = 0; c < channels_; ++c) {
    const float* in = history_.data() + static_cast<size_t>(first - base_) * channels_ + c;
    float acc = 0.0f;
    for (int64_t t = 0; t < taps; ++t) acc += weights[t] * in[static_cast<size_t>(t) * channels_];
    out[c] = acc;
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
