// Video playback: one media file at a time (video with sound, or sound
// alone), opened from its plain path, its pictures shown over a rectangle of
// the logical screen. Everything runs on the window thread: the builtins'
// requests, the player's events (kWmGraphNotify) and the placement on a size
// change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vm/script_memory.h"

namespace qelm {

// Opens the file (Shift-JIS title path); the media is cued on its first
// frame, stopped. 1, or 0 with its message.
int MediaOpen(const std::string& sjis_path);
int MediaClose();
int MediaPlay();
int MediaStop();
// 1 pauses (nested), 0 resumes once.
int MediaPause(int pause);
int MediaIsPlaying();
int MediaSetRepeat(int flag);
// A rectangle (left, top, right, bottom) in script memory, or 0 for the
// whole logical screen.
int MediaSetRect(ScriptAddr rect);
int MediaSetVolume(int32_t volume);
// Keeps the picture over its rectangle (the window's size changed).
int PlaceVideoWindow();
// The player has events waiting.
void OnMediaEvent();
// 0 before a display switch (the media is taken down), 1 after it (rebuilt
// where it was).
int MediaDisplaySwitch(int after);

// Volume 0..100 in hundredths of a decibel: trunc(5000 x log10(v / 100)),
// -10000 at or below 0.
int32_t VideoVolumeOf(int32_t volume);
// What the player keeps, for tests.
struct MediaState {
  bool open = false;
  bool audio_only = false;
  int32_t playing = 0;
  int32_t pause_count = 0;
  int32_t repeat = 0;
  int32_t volume = 0;
  int32_t rect[4] = {};
  int32_t placed[4] = {};  // x, y, width, height in client pixels
};
MediaState GetMediaState();

// Draws the latest picture into the client area's frame.
void DrawVideoOver(uint32_t* frame, int width, int height, size_t pitch);

}  // namespace qelm
