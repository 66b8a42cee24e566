// One media player on libmpv: the file is decoded and its sound played by
// mpv; its pictures are rendered by mpv's software renderer into a buffer of
// ours on a render thread of the player's own. The owner (the window thread)
// drives it with asynchronous commands and reads what it observes; mpv's
// events are handed over by a wake-up callback that may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelm {

// The library is opened when the first player is made (or availability is
// asked); without it every open fails with kCreate.
inline constexpr const char* kMpvLibrary = "libmpv.so.2";

// Whether a player can be made here at all.
bool MpvAvailable();
// Closes any player; the library is looked for again under `name` when the
// next player is made (tests name one that does not exist).
void MpvUseLibrary(const char* name);

struct MpvCallbacks {
  std::function<void()> events;  // mpv has events waiting (any thread)
  std::function<void()> frame;   // a new picture is in the buffer (render thread)
  std::function<void(int ms)> wait;  // how the owner waits while a file opens
};

enum class MpvOpenError { kNone, kCreate, kLoad, kRender };

// Opens `host_path` paused on its first frame. With `silent_output` no
// sound device is used (the dummy drivers).
MpvOpenError MpvOpen(const std::string& host_path, const MpvCallbacks& callbacks, bool silent_output);
void MpvClose();
bool MpvIsOpen();
bool MpvHasVideo();
bool MpvHasAudio();
double MpvStartPosition();
double MpvDuration();

void MpvSetPaused(bool paused);
void MpvSeek(double seconds);
// Volume in hundredths of a decibel (0 full, -10000 silent).
void MpvSetVolume(int32_t hundredths_db);
double MpvPosition();  // the last observed position

// Takes the events waiting; true when the end of the file was reached since
// the last call.
bool MpvTakeEvents();

// The size pictures are rendered at (the video rectangle in window pixels).
void MpvSetTargetSize(int width, int height);
// A copy of the last rendered picture, 0x00RRGGBB; false when there is none.
bool MpvLatestFrame(std::vector<uint32_t>& pixels, int& width, int& height);

}  // namespace qelm
