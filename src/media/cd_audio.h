// CD audio. A disc is a folder of track files (see cd_track_file.h): the
// folder "CD" at the root of the title disc when there is one, otherwise the
// folder "CD" beside the executable. Tracks play into the music output with
// fades, nested pause, repeat modes and positions in seconds; the CD output
// volume stands in for the mixer's CD line. All of it runs on the window
// thread: the requests, the fade timer and the notifications, which reach
// CdWndProc through the main window's procedure chain.
#pragma once

#include <cstdint>
#include <string>

namespace qelm {

// Notifications of the CD procedure.
inline constexpr uint32_t kMmMciNotify = 0x03B9;     // wParam 1: a play reached its end point
inline constexpr uint32_t kMciNotifySuccessful = 1;
inline constexpr uint32_t kWmDeviceChange = 0x0219;  // wParam arrival / removal, lParam the drive
inline constexpr uint32_t kDeviceArrival = 0x8000;
inline constexpr uint32_t kDeviceRemoveComplete = 0x8004;

// Start-up with "CD": the CD procedure joins the window's chain, the drives
// are listed and the disc's tracks read. Returns 1.
int InitCdAudio();
int ExitCdAudio();
// The drives (disc folders) InitCdAudio found, in order; `drives` replaces
// the list (tests).
void SetCdDrives(const std::string* drives, int count, int use);

uint32_t CdWndProc(uint32_t message, uint32_t wparam, uint32_t lparam);
// One tick of the fade timer.
void CdFadeTimer();

// The servers of the CD requests.
uint32_t CdPlay(int32_t track, int32_t seconds, int32_t fade_ms);
uint32_t CdStop(int32_t fade_ms);
uint32_t CdSetPause(int32_t flag);
uint32_t CdSetVolume(int32_t volume);
uint32_t CdGetVolume();
uint32_t CdIsPlaying();
uint32_t CdGetPos(int32_t type);
uint32_t CdGetLen(int32_t track);
uint32_t CdSetRepeat(int32_t mode);
uint32_t CdEject();

// State for tests.
int32_t CdPauseCount();
int32_t CdFadeLevel();
int32_t CdTrackCount();
int32_t CdCurrentTrack();
// The position of the current play as TMSF (track in the low byte, then
// minutes, seconds, frames), 0 when nothing plays.
uint32_t CdPositionTmsf();
// The CD output's gain: the start value scaled by the fade level and volume.
uint32_t CdOutputValue();
inline constexpr uint32_t kCdOutputStartValue = 65535;

// Renders `frames` frames of the CD output into `mix` as the output does.
void RenderCd(int32_t* mix, int frames);

// Registers the CD servers with the gateway.
void InstallCdBuiltins();

}  // namespace qelm
