/*
 * Plays the numbered track files of a folder as if they were an audio CD. CdReadToc builds the
 * track table, CdPlay opens a track through PlayRange, and RenderSource decodes, converts and
 * mixes it on the output's thread. When a track runs out, a message goes to the main window, where
 * CdWndProc stops or starts another track by the repeat mode. All state sits in one CdAudioState,
 * whose Output part is changed under MusicOutputLock. Fades come from a timer thread that only
 * posts ticks to the window thread. Until InitCdAudio has run, CdPlay, CdStop and CdSetPause do
 * nothing and give 0.
 */
#include "media/cd_audio.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/config.h"
#include "host/gateway.h"
#include "host/main_window.h"
#include "host/window_requests.h"
#include "media/cd_track_file.h"
#include "media/mixer_rate_converter.h"
#include "platform/sdl_music_audio.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

// A fade ticks 32 times at most: 31 x 313 = 9703 falls short of kFullLevel, and 32 x 313 = 10016
// passes it and is clamped.
constexpr int kFadeStep = 313;
constexpr int kFullLevel = 10000;
constexpr int kMinTimerMs = 10;  // the shortest period a window timer has
constexpr int kCdFramesPerSecond = 75;
constexpr int kMaxDrives = 32;
constexpr uint32_t kDecodeChunk = 4096;  // most source frames decoded at once

// What is playing, shared with the output's thread (under the output lock).
struct Output {
  std::unique_ptr<CdTrackFile> file;
  std::unique_ptr<RateConverter> converter;  // stereo, the file's rate to the output's
  int64_t read_at = 0;   // the next source frame to decode
  int64_t end_at = 0;    // the play's end point, in source frames
  int track = 0;
  bool paused = false;
  bool ended = false;
  uint32_t serial = 0;   // of the play; a notification names it
  std::vector<int16_t> samples;
  std::vector<float> stereo;
};

struct Drive {
  std::string folder;
  bool door_open = false;
};

// The per-track arrays are indexed by track number from 1, so entry 0 stays unused.
struct CdAudioState {
  int32_t disc_seconds = 0;
  std::array<int32_t, kCdMaxTracks + 1> track_seconds{};
  std::array<std::string, kCdMaxTracks + 1> track_files;
  bool window = false;  // the CD procedure is in the window's chain
  WindowProc previous_proc = nullptr;
  int device = 0;
  int32_t last_error = 0;
  int32_t playing = 0;
  int32_t door_open = 0;
  // Counts nested pauses; 0 means not paused.
  int32_t pause_count = 0;
  std::vector<Drive> drives;
  int32_t drive = 0;
  // The signed change of fade_level at each tick, 0 when no fade is under way.
  int32_t fade_step = 0;
  int32_t repeat_mode = 0;
  int32_t track = 0;
  int32_t track_count = 0;
  int32_t audio_track_count = 0;
  std::array<uint8_t, kCdMaxTracks + 1> is_audio{};
  int32_t fade_level = 0;
  int32_t volume = 0;
  int32_t stop_after_fade = 0;
  uint32_t serial = 0;
  int source = 0;
  // Atomic because the window thread sets it without the output lock while RenderSource reads it.
  std::atomic<uint32_t> output_value{0};  // the CD output volume control
  Output output;
};

CdAudioState& S() {
  static CdAudioState state;
  return state;
}

// ---- The fade timer: ticks posted to the window thread every period ----

class FadeTimer {
 public:
  // A std::thread destroyed while still joinable ends the program, so the timer has to be stopped
  // and joined here.
  ~FadeTimer() { Kill(); }
  void Set(int period_ms) {
    // The old thread must be joined before thread_ is assigned again, and the new generation
    // number makes ticks that it left in the queue void.
    Kill();
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = false;
    const uint64_t generation = ++generation_;
    thread_ = std::thread([this, period_ms, generation] { Run(std::max(period_ms, kMinTimerMs), generation); });
  }
  // The lock is released before the join because Run needs it to wake up and see stop_. A tick
  // already posted can still arrive afterwards, but its generation no longer matches.
  void Kill() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
      ++generation_;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Running() {
    std::lock_guard<std::mutex> hold(lock_);
    return !stop_;
  }

 private:
  void Run(int period_ms, uint64_t generation) {
    std::unique_lock<std::mutex> hold(lock_);
    // The wait gives true only once stop_ is set, so a timeout leads into the loop body and a
    // spurious wake-up does not produce a tick.
    while (!wake_.wait_for(hold, std::chrono::milliseconds(period_ms), [this] { return stop_; })) {
      if (pending_.exchange(true)) continue;  // one tick waits at a time, as window timers do
      PostToWindowThread([this, generation] {
        // Cleared even for an outdated tick; otherwise the next fade would find a tick pending for
        // good and never post its own.
        pending_ = false;
        if (generation == CurrentGeneration()) CdFadeTimer();
      });
    }
  }
  uint64_t CurrentGeneration() {
    std::lock_guard<std::mutex> hold(lock_);
    // Generations start at 1, so 0 matches no posted tick.
    return stop_ ? 0 : generation_;
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stop_ = true;
  uint64_t generation_ = 0;
  std::atomic<bool> pending_{false};
};

FadeTimer& Timer() {
  static FadeTimer timer;
  return timer;
}

// ---- The CD output (the mixer's CD line) ----

void SetCdMixerLevel(int32_t level) {
  // The level is remembered even without an attached source, but the output value then stays as it
  // is. Fade level and volume multiply: level 5000 with volume 50 gives about a quarter of
  // kCdOutputStartValue.
  CdAudioState& s = S();
  s.fade_level = std::clamp(level, 0, kFullLevel);
  if (!s.source) return;
  const uint32_t value = kCdOutputStartValue * static_cast<uint32_t>(s.fade_level) / kFullLevel *
                         static_cast<uint32_t>(s.volume) / 100;
  s.output_value = value;
}

void RestoreCdVolume() { S().output_value = kCdOutputStartValue; }

// Decodes up to `frames` frames of the track, before its end point, into
// the converter as stereo; 0 once the end point or the file's end is
// reached.
int DecodeTrackFrames(Output& o, int frames) {
  const int channels = o.file->Channels();
  const int chunk = static_cast<int>(std::min<int64_t>(frames, o.end_at - o.read_at));
  if (chunk <= 0) return 0;
  o.samples.resize(static_cast<size_t>(chunk * channels));
  const int got = o.file->Read(o.samples.data(), chunk);
  if (got <= 0) {
    // Pulling the end point back to here makes later calls return 0 without trying the file again.
    o.end_at = o.read_at;  // a short file ends where its data ends
    return 0;
  }
  o.stereo.resize(static_cast<size_t>(2 * got));
  for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
    const int16_t left = o.samples[i * static_cast<size_t>(channels)];
    // With one channel the offset is 0, so a mono file feeds the same sample to both sides.
    const int16_t right = o.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channels - 1)];
    o.stereo[2 * i] = static_cast<float>(left) / 32768.0f;
    o.stereo[2 * i + 1] = static_cast<float>(right) / 32768.0f;
  }
  o.read_at += got;
  o.converter->Put(o.stereo.data(), static_cast<uint32_t>(got));
  return got;
}

// The clamp matters at the top: 1.0 scales to 32768, one more than 16 bits can hold.
int16_t ToSample(float v) { return static_cast<int16_t>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L)); }

// Fills up to `frames` stereo frames from the converter, decoding as
// needed; at the end point the converter lets out what it still holds.
int PullTrackFrames(Output& o, int16_t* stereo, int frames) {
  static thread_local std::vector<float> converted;
  converted.resize(static_cast<size_t>(2 * frames));
  RateConverter& c = *o.converter;
  uint32_t done = 0;
  while (done < static_cast<uint32_t>(frames)) {
    done += c.Get(converted.data() + 2 * done, static_cast<uint32_t>(frames) - done);
    if (done == static_cast<uint32_t>(frames) || c.Drained()) break;
    // Once no source frames are left, Flush lets the converter give up its remainder. The loop
    // then goes on until the block is full or the converter is drained.
    if (DecodeTrackFrames(o, static_cast<int>(std::min(c.InputNeeded(frames - done), kDecodeChunk))) == 0)
      c.Flush();
  }
  for (size_t i = 0; i < 2 * size_t{done}; ++i) stereo[i] = ToSample(converted[i]);
  return static_cast<int>(done);
}

// On the output's thread: the current play's next block, scaled by the
// output volume; its end posts the notification once.
void RenderSource(void* user, int32_t* mix, int frames) {
  auto* s = static_cast<CdAudioState*>(user);
  Output& o = s->output;
  if (!o.file || o.paused || o.ended) return;
  static thread_local std::vector<int16_t> block;
  block.resize(static_cast<size_t>(2 * frames));
  const int done = PullTrackFrames(o, block.data(), frames);
  const int64_t gain = s->output_value.load();
  // Adds to what is already in the mix. A gain of 65535 leaves a sample unchanged, and 32768 turns
  // 10000 into 5000; the product is 64-bit, so it cannot overflow.
  for (int i = 0; i < 2 * done; ++i) mix[i] += static_cast<int32_t>(block[static_cast<size_t>(i)] * gain / 65535);
  // A track that ends exactly with a full block is reported by a later call, which finds nothing
  // left. Setting `ended` keeps the message from being posted again.
  if (done < frames && o.converter->Drained()) {
    o.ended = true;
    PostMainWindowMessage(kMmMciNotify, kMciNotifySuccessful, o.serial);
  }
}

// ---- The device: open, close and the commands of a play ----

bool HasDisc() {
  const CdAudioState& s = S();
  if (s.drive < 0 || s.drive >= static_cast<int>(s.drives.size())) return false;
  return !s.drives[static_cast<size_t>(s.drive)].door_open;
}

// The device counts as open when the drive index is in range and its folder exists. The door is
// not looked at, so CdEject can also close an open door.
bool OpenDevice() {
  CdAudioState& s = S();
  std::error_code error;
  const bool ok = s.drive >= 0 && s.drive < static_cast<int>(s.drives.size()) &&
                  std::filesystem::is_directory(s.drives[static_cast<size_t>(s.drive)].folder, error);
  s.last_error = ok ? 0 : 1;
  s.device = ok ? 1 : 0;
  return ok;
}

// Clears last_error too, even after a failed open, and gives 1, which callers pass on as success.
int CloseDevice() {
  S().device = 0;
  S().last_error = 0;
  return 1;
}

void ClearTrackData() {
  CdAudioState& s = S();
  s.track_count = 0;
  s.audio_track_count = 0;
  s.disc_seconds = 0;
  s.track_seconds.fill(0);
  s.is_audio.fill(0);
  s.track_files.fill("");
}

// The source frame at a time in CD frames (1/75 s).
int64_t SourceFrameOf(const CdTrackFile& file, int64_t cd_frames) {
  // At 44100 Hz one CD frame is 588 source frames.
  return cd_frames * file.Rate() / kCdFramesPerSecond;
}

// Plays `track` from `cd_frames` (1/75 s) to the end of its whole seconds.
bool PlayRange(int track, int64_t cd_frames) {
  // The file is opened and positioned before the lock is taken, so a failure leaves the current
  // play untouched and the output's thread does not wait for the file. The caller keeps `playing`
  // and `track` up to date.
  CdAudioState& s = S();
  if (!HasDisc() || track < 1 || track > s.track_count || !s.is_audio[static_cast<size_t>(track)]) return false;
  std::unique_ptr<CdTrackFile> file = CdTrackFile::Open(s.track_files[static_cast<size_t>(track)]);
  if (!file || !file->Seek(SourceFrameOf(*file, cd_frames))) return false;
  const int64_t track_end = int64_t{s.track_seconds[static_cast<size_t>(track)]} * kCdFramesPerSecond;
  MusicOutputLock hold;
  Output& o = s.output;
  o.converter = std::make_unique<RateConverter>(2, static_cast<uint32_t>(file->Rate()), kMusicRate);
  o.read_at = std::min(SourceFrameOf(*file, cd_frames), file->Frames());
  // A start beyond the last whole second gives an empty range, so the play ends at once instead of
  // running backwards.
  o.end_at = std::max(o.read_at, SourceFrameOf(*file, track_end));
  o.file = std::move(file);
  o.track = track;
  o.paused = false;
  o.ended = false;
  // A new number for each play lets CdWndProc drop an end message still queued from the one
  // before.
  o.serial = ++s.serial;
  return true;
}

void StopOutput() {
  MusicOutputLock hold;
  Output& o = S().output;
  o.file.reset();
  o.converter.reset();
  o.track = 0;
  o.ended = false;
}

void PauseOutput() {
  MusicOutputLock hold;
  S().output.paused = true;
}

bool ReadTrackLengths(const std::string& folder) {
  CdAudioState& s = S();
  s.track_files = ListCdTrackFiles(folder);
  int64_t disc_frames = 0;
  // Finds the highest number that has a file: with files 2, 3 and 5 the count is 5, and 1 and 4
  // are data tracks. The loop depends on track_count being 0 on entry, which ClearTrackData sees
  // to.
  for (int n = kCdMaxTracks; n >= 1 && !s.track_count; --n)
    if (!s.track_files[static_cast<size_t>(n)].empty()) s.track_count = n;
  for (int n = 1; n <= s.track_count; ++n) {
    const std::string& path = s.track_files[static_cast<size_t>(n)];
    if (path.empty()) continue;  // a number without a file is a data track
    std::unique_ptr<CdTrackFile> file = CdTrackFile::Open(path);
    if (!file) return false;
    const int64_t cd_frames = file->Frames() * kCdFramesPerSecond / file->Rate();
    // Each track loses its fraction of a second here, while the disc's sum keeps it: two tracks of
    // 10.8 s are stored as 10 each, but the disc as 21.
    s.track_seconds[static_cast<size_t>(n)] = static_cast<int32_t>(cd_frames / kCdFramesPerSecond);
    s.is_audio[static_cast<size_t>(n)] = 1;
    ++s.audio_track_count;
    disc_frames += cd_frames;
  }
  s.disc_seconds = static_cast<int32_t>(disc_frames / kCdFramesPerSecond);
  return true;
}

// The old table is cleared first and again on failure, so a disc that cannot be read shows no
// tracks rather than some of them. The device is open only during the reading.
int CdReadToc() {
  CdAudioState& s = S();
  ClearTrackData();
  if (!OpenDevice()) return 0;
  if (!HasDisc() || !ReadTrackLengths(s.drives[static_cast<size_t>(s.drive)].folder)) {
    CloseDevice();
    ClearTrackData();
    return 0;
  }
  return CloseDevice();
}

uint32_t CdPlayTrack(int32_t track, int32_t seconds) {
  CdAudioState& s = S();
  // A running play is left alone and reported as success, which is why CdPlay stops it first.
  if (s.playing) return 1;
  if (track < 1 || track > s.track_count) return 0;
  if (!OpenDevice() || !PlayRange(track, int64_t{seconds} * kCdFramesPerSecond)) {
    CloseDevice();
    return 0;
  }
  s.playing = 1;
  s.pause_count = 0;
  s.track = track;
  return 1;
}

uint32_t CdStopTrack() {
  CdAudioState& s = S();
  if (!s.playing) return 1;
  s.playing = 0;
  s.pause_count = 0;
  s.track = 0;
  StopOutput();
  return static_cast<uint32_t>(CloseDevice());
}

// Leaves the timer running; callers stop it beforehand.
void CancelFade() {
  S().fade_step = 0;
  SetCdMixerLevel(kFullLevel);
}

void StartFade(int32_t step, int32_t fade_ms) {
  S().fade_step = step;
  // A fade of 3200 ms ticks every 100 ms. Below 320 ms the timer's 10 ms minimum takes over, so
  // shorter fades take longer than asked.
  Timer().Set(fade_ms / 32);
}

void CdPause() {
  CdAudioState& s = S();
  if (s.pause_count > 0) {
    ++s.pause_count;
    return;
  }
  if (!s.playing) return;
  s.pause_count = 1;
  PauseOutput();
}

void CdResume() {
  CdAudioState& s = S();
  if (s.pause_count == 0) return;
  // Only the resume that matches the first pause restarts the sound; two pauses need two resumes.
  if (--s.pause_count > 0 || !s.playing) return;
  const uint32_t at = CdPositionTmsf();
  if (!at) return;
  const int64_t seconds = (at >> 8 & 0xFF) * 60 + (at >> 16 & 0xFF);
  // Resuming opens the track again at the saved position, exact to one CD frame, and so gives the
  // play a new serial.
  PlayRange(s.track, seconds * kCdFramesPerSecond + (at >> 24 & 0xFF));
}

// The next audio track after the current one; 0 when there is none. With
// `wrap` the search continues from track 1 and gives up at the current one.
int NextAudioTrack(bool wrap) {
  // With audio tracks 2, 3 and 5 and the current one 5, the result is 2 with `wrap` and 0 without.
  // A lone audio track gives 0 either way.
  const CdAudioState& s = S();
  for (int n = s.track + 1; n <= s.track_count; ++n)
    if (s.is_audio[static_cast<size_t>(n)]) return n;
  if (!wrap) return 0;
  for (int n = 1; n < s.track; ++n)
    if (s.is_audio[static_cast<size_t>(n)]) return n;
  return 0;
}

// Track 0 means nothing is left to play and stops the CD. A failed start gives -1 and keeps the
// current track number.
uint32_t PlayNext(int track) {
  if (!track) {
    CdStopTrack();
    return 0;
  }
  if (!PlayRange(track, 0)) return static_cast<uint32_t>(-1);
  S().track = track;
  return 0;
}

uint32_t OnPlayEnded() {
  CdAudioState& s = S();
  // Mode 0 stops after the track, 1 repeats it, 2 goes on to the last audio track and 3 starts
  // over after it. Any other value leaves the state as it is.
  switch (s.repeat_mode) {
    case 0:
      CdStopTrack();
      return 0;
    case 1:
      return PlayNext(s.track);
    case 2:
      return PlayNext(NextAudioTrack(false));
    case 3:
      return PlayNext(NextAudioTrack(true));
    default:
      return 0;
  }
}

uint32_t OnDeviceChange(uint32_t event, uint32_t drive) {
  CdAudioState& s = S();
  // Messages about drives other than the selected one change nothing.
  if (static_cast<int32_t>(drive) != s.drive) return 1;
  if (event == kDeviceArrival) {
    CdReadToc();
    s.door_open = 0;
  } else if (event == kDeviceRemoveComplete) {
    CdStopTrack();
    ClearTrackData();
    s.door_open = 1;
  }
  return 1;
}

// The disc folder "CD" inside `parent`, its name in any letter case.
std::string DiscFolderIn(const std::string& parent) {
  std::error_code error;
  // If `parent` cannot be listed, the error overload gives an empty range and the plain "CD" path
  // is returned.
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 2 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'd' && entry.is_directory(error))
      return entry.path().string();
  }
  return (std::filesystem::path(parent) / "CD").string();
}

void ListDrives() {
  CdAudioState& s = S();
  s.drives.clear();
  const std::string& disc = Paths().disc_root;
  if (!disc.empty()) s.drives.push_back({DiscFolderIn(disc), false});
  s.drives.push_back({DiscFolderIn(Paths().exe_dir.empty() ? "." : Paths().exe_dir), false});
  // The title disc's folder when it has one, otherwise the one beside the
  // executable.
  std::error_code error;
  s.drive = std::filesystem::is_directory(s.drives[0].folder, error) ? 0 : static_cast<int32_t>(s.drives.size()) - 1;
}

// These wrappers fit the Cd functions to the gateway's two-value signature; a play started this
// way begins at second 0.
uint32_t ServePlay(uint32_t track, uint32_t ms) { return CdPlay(static_cast<int32_t>(track), 0, static_cast<int32_t>(ms)); }
uint32_t ServeStop(uint32_t, uint32_t ms) { return CdStop(static_cast<int32_t>(ms)); }
uint32_t ServePause(uint32_t, uint32_t) { return CdSetPause(1); }
uint32_t ServeReplay(uint32_t, uint32_t) { return CdSetPause(0); }
uint32_t ServeSetVolume(uint32_t, uint32_t v) { return CdSetVolume(static_cast<int32_t>(v)); }
uint32_t ServeGetVolume(uint32_t, uint32_t) { return CdGetVolume(); }
uint32_t ServeIsPlaying(uint32_t, uint32_t) { return CdIsPlaying(); }
uint32_t ServeGetPos(uint32_t, uint32_t type) { return CdGetPos(static_cast<int32_t>(type)); }
uint32_t ServeGetLen(uint32_t track, uint32_t) { return CdGetLen(static_cast<int32_t>(track)); }
uint32_t ServeRepeat(uint32_t mode, uint32_t) { return CdSetRepeat(static_cast<int32_t>(mode)); }
uint32_t ServeEject(uint32_t, uint32_t) { return CdEject(); }

}  // namespace

int InitCdAudio() {
  CdAudioState& s = S();
  if (s.window) return 1;
  s.window = true;
  s.previous_proc = SetCurrentWindowProc(CdWndProc);
  // Without an output, source stays 0; tracks can still be listed and started, but nothing is
  // attached to render them.
  if (OpenMusicOutput()) s.source = AttachMusicSource(RenderSource, &s);
  // The volume must be set before the level, which is multiplied by it, and the drives must be
  // listed before the table is read.
  s.volume = 100;
  SetCdMixerLevel(kFullLevel);
  ListDrives();
  CdReadToc();
  return 1;
}

int ExitCdAudio() {
  CdAudioState& s = S();
  if (!s.window) return 1;
  // The timer goes first so that no fade tick acts on the state being taken down, and the source
  // is detached before its output is closed.
  Timer().Kill();
  CdStopTrack();
  RestoreCdVolume();
  if (s.source) {
    DetachMusicSource(s.source);
    CloseMusicOutput();
    s.source = 0;
  }
  // Back to the procedure that was in place, unless another one was put in
  // front of the CD procedure meanwhile.
  if (CurrentWindowProc() == CdWndProc) SetCurrentWindowProc(s.previous_proc);
  s.previous_proc = nullptr;
  s.window = false;
  return 1;
}

void SetCdDrives(const std::string* drives, int count, int use) {
  CdAudioState& s = S();
  CdStopTrack();
  s.drives.clear();
  for (int i = 0; i < count && i < kMaxDrives; ++i) s.drives.push_back({drives[i], false});
  // `use` is not checked here: an index outside the list makes OpenDevice fail, which leaves the
  // track table empty.
  s.drive = use;
  CdReadToc();
  s.door_open = 0;
}

uint32_t CdWndProc(uint32_t message, uint32_t wparam, uint32_t lparam) {
  CdAudioState& s = S();
  if (message == kMmMciNotify) {
    // An end message counts only for the play now loaded; one that arrives after a stop or a newer
    // start is dropped.
    if (wparam == kMciNotifySuccessful && s.playing && lparam == s.output.serial) return OnPlayEnded();
    return 0;
  }
  if (message == kWmDeviceChange) return OnDeviceChange(wparam, lparam);
  return s.previous_proc ? s.previous_proc(message, wparam, lparam) : 0;
}

void CdFadeTimer() {
  CdAudioState& s = S();
  const int32_t level = std::clamp(s.fade_level + s.fade_step, 0, kFullLevel);
  SetCdMixerLevel(level);
  if (level != 0 && level != kFullLevel) return;
  s.fade_step = 0;
  // This runs on the window thread, not on the timer's own, so Kill can join that thread.
  Timer().Kill();
  if (!s.stop_after_fade) return;
  s.stop_after_fade = 0;
  // The play is stopped before the level returns to full, or its sound would come back for a
  // moment.
  CdStopTrack();
  SetCdMixerLevel(kFullLevel);
}

uint32_t CdPlay(int32_t track, int32_t seconds, int32_t fade_ms) {
  CdAudioState& s = S();
  if (!s.window) return 0;
  CdStopTrack();
  if (s.fade_step) Timer().Kill();
  if (fade_ms <= 0) {
    if (s.fade_step) CancelFade();
    return CdPlayTrack(track, seconds);
  }
  // The level drops to 0 before the track starts so that its first block is not heard at full
  // level. Clearing stop_after_fade keeps an unfinished fade-out from stopping the new play.
  SetCdMixerLevel(0);
  const uint32_t result = CdPlayTrack(track, seconds);
  s.stop_after_fade = 0;
  StartFade(kFadeStep, fade_ms);
  return result;
}

uint32_t CdStop(int32_t fade_ms) {
  CdAudioState& s = S();
  if (!s.window) return 0;
  if (!s.playing) return 1;
  if (s.fade_step) Timer().Kill();
  if (fade_ms <= 0) {
    const uint32_t result = CdStopTrack();
    if (s.fade_step) CancelFade();
    return result;
  }
  s.stop_after_fade = 1;
  // The fade starts from the current level: from 5000 it reaches 0 in 16 ticks, half the requested
  // time.
  StartFade(-kFadeStep, fade_ms);
  return 1;
}

uint32_t CdSetPause(int32_t flag) {
  if (!S().window) return 0;
  if (flag) CdPause();
  else CdResume();
  return 1;
}

uint32_t CdSetVolume(int32_t volume) {
  CdAudioState& s = S();
  s.volume = std::clamp(volume, 0, 100);
  // Applying the current fade level again lets a volume change take effect in the middle of a
  // fade.
  SetCdMixerLevel(s.fade_level);
  return 1;
}

uint32_t CdGetVolume() { return static_cast<uint32_t>(S().volume); }

uint32_t CdIsPlaying() { return S().playing && S().pause_count == 0 ? 1 : 0; }

uint32_t CdPositionTmsf() {
  MusicOutputLock hold;
  const Output& o = S().output;
  if (!o.file || !HasDisc()) return 0;
  const int rate = o.file->Rate();
  // Frames still held in the converter have been decoded but not put out, so they are taken off
  // the position.
  const int64_t frame = std::max<int64_t>(0, o.read_at - o.converter->HeldFrames());
  const int64_t seconds = frame / rate;
  const int64_t cd_frame = frame % rate * kCdFramesPerSecond / rate;
  // Packs track, minutes, seconds and CD frames from the low byte up: track 3 at 65.5 s gives 3,
  // 1, 5 and 37.
  return static_cast<uint32_t>(o.track) | static_cast<uint32_t>(seconds / 60 & 0xFF) << 8 |
         static_cast<uint32_t>(seconds % 60) << 16 | static_cast<uint32_t>(cd_frame) << 24;
}

uint32_t CdGetPos(int32_t type) {
  CdAudioState& s = S();
  if (!s.playing) return 0;
  const uint32_t at = CdPositionTmsf();
  if (!at || static_cast<int32_t>(at & 0xFF) != s.track) return 0;
  const int32_t p = static_cast<int32_t>((at >> 8 & 0xFF) * 60 + (at >> 16 & 0xFF));
  const auto length = [&](int n) { return s.track_seconds[static_cast<size_t>(n)]; };
  int32_t result = p;
  // Type 1 is the time left in the track, 2 the time since the disc's start, 3 the time left on
  // the disc; others give the time within the track. Each whole track counts two seconds less than
  // stored: after tracks of 200 and 180 s, 30 s into the third, type 2 gives 198 + 178 + 30 = 406.
  if (type == 1) {
    result = length(s.track) - p - 2;
  } else if (type == 2) {
    for (int n = 1; n < s.track; ++n)
      if (s.is_audio[static_cast<size_t>(n)]) result += length(n) - 2;
  } else if (type == 3) {
    result = length(s.track) - p - 2;
    for (int n = s.track + 1; n <= s.track_count; ++n)
      if (s.is_audio[static_cast<size_t>(n)]) result += length(n) - 2;
  }
  // Near the end of a track the two seconds taken off make the remainder negative, which is
  // reported as 0.
  return result < 0 ? 0 : static_cast<uint32_t>(result);
}

// Track 0 asks for the sum of the stored whole seconds, without the two-second deduction of
// CdGetPos.
uint32_t CdGetLen(int32_t track) {
  const CdAudioState& s = S();
  if (track == 0) {
    int32_t sum = 0;
    for (int n = 1; n <= s.track_count; ++n) sum += s.track_seconds[static_cast<size_t>(n)];
    return static_cast<uint32_t>(sum);
  }
  if (track >= 1 && track <= s.track_count) return static_cast<uint32_t>(s.track_seconds[static_cast<size_t>(track)]);
  return 0;
}

uint32_t CdSetRepeat(int32_t mode) {
  const int32_t previous = S().repeat_mode;
  S().repeat_mode = mode;
  return static_cast<uint32_t>(previous);
}

uint32_t CdEject() {
  CdAudioState& s = S();
  if (!OpenDevice()) return 0;
  s.door_open = !s.door_open;
  // The drive's door follows, and the drive tells the window that its
  // medium went or came.
  s.drives[static_cast<size_t>(s.drive)].door_open = s.door_open != 0;
  // Stopping the play or reading the tracks again is left to OnDeviceChange, once the window
  // receives this message.
  PostMainWindowMessage(kWmDeviceChange, s.door_open ? kDeviceRemoveComplete : kDeviceArrival,
                        static_cast<uint32_t>(s.drive));
  return static_cast<uint32_t>(CloseDevice());
}

int32_t CdPauseCount() { return S().pause_count; }
int32_t CdFadeLevel() { return S().fade_level; }
int32_t CdTrackCount() { return S().track_count; }
int32_t CdCurrentTrack() { return S().track; }
uint32_t CdOutputValue() { return S().output_value.load(); }

// Takes the output lock itself and moves the play forward just as the output's thread would.
void RenderCd(int32_t* mix, int frames) {
  MusicOutputLock hold;
  RenderSource(&S(), mix, frames);
}

void InstallCdBuiltins() {
  const GatewayServer servers[] = {ServePlay,      ServeStop,  ServePause,  ServeReplay, ServeSetVolume, ServeGetVolume,
                                   ServeIsPlaying, ServeGetPos, ServeGetLen, ServeRepeat, ServeEject};
  // The builtins must be numbered in a row from cd_play in the order of this array: ServePause, at
  // index 2, serves first + 2.
  const int first = FindBuiltin("cd_play");
  for (int i = 0; i < 11; ++i) SetGatewayServer(GatewayMessageOf(first + i), servers[i]);
}

}  // namespace qelm
