#include "host/script_clock.h"

#include <array>
#include <atomic>

#include "vm/thread.h"

namespace qelm {

namespace {
std::atomic<ClockSource> g_source{nullptr};

// The window thread pauses and resumes the clock while script threads read
// it: every field is one 32-bit value read and written whole.
struct ClockState {
  std::atomic<bool> raised{false};
  std::atomic<uint32_t> paused_total{0};
  std::atomic<uint32_t> pause_count{0};
  std::atomic<uint32_t> pause_began{0};
};
ClockState g_clock;

std::array<std::atomic<uint32_t>, kClockCounters> g_counter_bases{};

struct FrameCounter {
  uint32_t window_start = 0;
  uint32_t counted = 0;
  uint32_t previous = 0;
};
FrameCounter g_frames;

bool ValidCounter(int32_t n) { return n >= 0 && n < kClockCounters; }
}  // namespace

uint32_t ClockTime() {
  const ClockSource source = g_source.load();
  return source ? source() : TickCount();
}

// Times from another source mean nothing to the frame window: it starts anew.
void SetClockSourceForTest(ClockSource source) {
  g_source = source;
  g_frames = FrameCounter{};
}

int BeginTimerPeriod() {
  // Linux's clock already has millisecond resolution: raising it is only
  // remembered.
  g_clock.raised = true;
  g_clock.paused_total = 0;
  g_clock.pause_count = 0;
  return 1;
}

int EndTimerPeriod() {
  g_clock.raised = false;
  return 1;
}

uint32_t GetScriptClock() {
  const uint32_t now = g_clock.pause_count.load() ? g_clock.pause_began.load() : ClockTime();
  return now - g_clock.paused_total.load();
}

int PauseScriptClock(int pause) {
  if (pause) {
    if (g_clock.pause_count.load() == 0) g_clock.pause_began = ClockTime();
    g_clock.pause_count.fetch_add(1);
    return 1;
  }
  const uint32_t count = g_clock.pause_count.load();
  if (count == 0) return 0;
  if (count == 1) g_clock.paused_total.fetch_add(ClockTime() - g_clock.pause_began.load());
  g_clock.pause_count = count - 1;
  return 1;
}

int32_t GetClockCounter(int32_t n) {
  if (!ValidCounter(n)) return 0;
  return static_cast<int32_t>(GetScriptClock() - g_counter_bases[static_cast<size_t>(n)].load());
}

int SetClockCounter(int32_t n, int32_t value) {
  if (!ValidCounter(n)) return 0;
  g_counter_bases[static_cast<size_t>(n)] = GetScriptClock() - static_cast<uint32_t>(value);
  return 1;
}

uint32_t CountFrames() {
  const uint32_t now = ClockTime();
  if (static_cast<int32_t>(now) < static_cast<int32_t>(g_frames.window_start + 1000)) {
    ++g_frames.counted;
    return g_frames.previous;
  }
  g_frames.window_start = now;
  g_frames.previous = g_frames.counted;
  g_frames.counted = 0;
  return g_frames.previous;
}

}  // namespace qelm
