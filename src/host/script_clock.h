// The scripts' millisecond clock: the time source with every paused
// interval taken out, so it stands still while the application is paused.
// Also the 256 clock counters of getcount / setcount and the frame counter
// of fps; all of it is process-wide and survives restarts.
#pragma once

#include <cstdint>

namespace qelm {

// The time source in milliseconds (wrapping 32-bit).
uint32_t ClockTime();
// Tests drive the time source through this (nullptr: the real clock).
using ClockSource = uint32_t (*)();
void SetClockSourceForTest(ClockSource source);

// From the main window's creation to its close: the clock's time source is
// the monotonic millisecond clock either way; Begin also clears the paused
// total and the pause count. Both return 1.
int BeginTimerPeriod();
int EndTimerPeriod();

uint32_t GetScriptClock();
// 1 adds a pause level (the first records when the pause began); 0 removes
// one (0 when there is none), the last adding the pause's length to the
// paused total. Returns 1 otherwise.
int PauseScriptClock(int pause);

inline constexpr int kClockCounters = 256;
// Clock minus counter n's base; 0 for a number outside 0..255.
int32_t GetClockCounter(int32_t n);
// base := clock - value; 0 for a bad number, else 1.
int SetClockCounter(int32_t n, int32_t value);

// fps: the calls counted in the previous one-second window of the time
// source (the call that opens a window is not counted).
uint32_t CountFrames();

}  // namespace qelm
