/*
 * Plays one media file at a time through libmpv, with all state in g_player. MpvOpen starts mpv
 * paused, starts a thread that draws pictures in memory, waits for the file to load and then
 * subscribes to property changes. The thread publishes finished pictures under a lock, and
 * MpvLatestFrame copies them out. mpv's wakeup reaches the owner through the events callback, and
 * the owner then calls MpvTakeEvents to bring position, pause and end state up to date. MpvClose
 * undoes all this in reverse and also cleans up after an open that failed halfway.
 */
#include "platform/mpv_player.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/shared_library.h"

namespace qelm {

namespace {
// libmpv's functions, looked up when the first media is opened.
#define QELM_MPV_FUNCTIONS(X) \
  X(mpv_command_async) \
  X(mpv_create) \
  X(mpv_free) \
  X(mpv_get_property) \
  X(mpv_get_property_string) \
  X(mpv_initialize) \
  X(mpv_observe_property) \
  X(mpv_render_context_create) \
  X(mpv_render_context_free) \
  X(mpv_render_context_render) \
  X(mpv_render_context_set_update_callback) \
  X(mpv_render_context_update) \
  X(mpv_set_option_string) \
  X(mpv_set_property_async) \
  X(mpv_set_wakeup_callback) \
  X(mpv_terminate_destroy) \
  X(mpv_wait_event)

QELM_LIBRARY_TABLE(MpvLibrary, QELM_MPV_FUNCTIONS);
LazyLibrary<MpvLibrary> g_library(kMpvLibrary);
const MpvLibrary* g_lib = nullptr;  // set while a player exists

constexpr int kOpenTimeoutMs = 10000;
// Tags given to the observed properties, by which MpvTakeEvents tells their change events apart.
constexpr uint64_t kEofReply = 1, kPositionReply = 2, kPauseReply = 3;

// Rows follow each other without padding, so pixels holds width * height entries. valid stays
// false until a first picture has been drawn.
struct Picture {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  bool valid = false;
};

// The callbacks are read from other threads, so they are set before those threads can call them
// and replaced only after MpvClose has joined the render thread.
struct Player {
  mpv_handle* mpv = nullptr;
  mpv_render_context* render = nullptr;
  MpvCallbacks callbacks;
  bool has_video = false, has_audio = false;
  double start = 0, duration = 0, position = 0;
  bool eof = false;
  // mpv's pause, the pause asked for, and whether the end was told.
  bool paused = true, want_paused = true, end_told = false;

  // The render thread and what it shares with the owner.
  std::thread thread;
  // Guards the flags, the target size and the front picture below. The thread's working buffer and
  // last size are local to RenderLoop and need no lock.
  std::mutex lock;
  std::condition_variable wake;
  bool update = false, quit = false;
  int target_w = 0, target_h = 0;
  Picture front;
};
Player g_player;

void RenderLoop() {
  Player& p = g_player;
  std::vector<uint32_t> back;
  int last_w = 0, last_h = 0;
  for (;;) {
    int w, h;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      // The condition is tested before sleeping, so an update flagged while the thread was still
      // drawing is not lost. Several updates in that time become one pass.
      p.wake.wait(guard, [&] { return p.update || p.quit; });
      if (p.quit) return;
      p.update = false;
      w = p.target_w;
      h = p.target_h;
    }
    // Done here and not in OnRenderUpdate, because mpv forbids calling its functions from the
    // update callback.
    const uint64_t flags = g_lib->mpv_render_context_update(p.render);
    const bool resized = w != last_w || h != last_h;
    // A new size redraws the current picture even without a new frame, as when paused. While no
    // size is set, last_w and last_h stay 0, so the first real size counts as a change.
    if ((!(flags & MPV_RENDER_UPDATE_FRAME) && !resized) || w <= 0 || h <= 0) continue;
    last_w = w;
    last_h = h;
    // Rounds the row length up to a multiple of 64 bytes: a width of 100 needs 400 bytes and gets
    // 448, which is 112 pixels per row.
    const size_t stride = (static_cast<size_t>(w) * 4 + 63) / 64 * 64;
    back.assign(stride / 4 * static_cast<size_t>(h), 0);
    int size[2] = {w, h};
    char format[] = "bgr0";
    size_t stride_value = stride;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride_value},
                                 {MPV_RENDER_PARAM_SW_POINTER, back.data()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // On failure the front picture stays as it was, so the owner keeps the last one that was
    // drawn.
    if (g_lib->mpv_render_context_render(p.render, params) < 0) continue;
    {
      std::lock_guard<std::mutex> guard(p.lock);
      p.front.width = w;
      p.front.height = h;
      p.front.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      // Copies row by row to drop the padding: at a width of 100, 400 of every 448 bytes are
      // taken.
      for (int y = 0; y < h; ++y)
        std::memcpy(&p.front.pixels[static_cast<size_t>(y) * static_cast<size_t>(w)], &back[stride / 4 * size_t(y)],
                    static_cast<size_t>(w) * 4);
      p.front.valid = true;
    }
    // Called on the render thread after the lock is released, so the callback may itself call
    // MpvLatestFrame, which takes the same lock.
    if (p.callbacks.frame) p.callbacks.frame();
  }
}

void OnRenderUpdate(void*) {
  {
    std::lock_guard<std::mutex> guard(g_player.lock);
    g_player.update = true;
  }
  g_player.wake.notify_one();
}

void OnWakeup(void*) {
  if (g_player.callbacks.events) g_player.callbacks.events();
}

bool TrackSelected(const char* property) {
  char* value = g_lib->mpv_get_property_string(g_player.mpv, property);
  // mpv reports "no" for a track type that is absent or switched off, and otherwise the number of
  // the chosen track.
  const bool selected = value && std::strcmp(value, "no") != 0 && *value;
  g_lib->mpv_free(value);
  return selected;
}

double DoubleProperty(const char* property) {
  double v = 0;
  // Gives 0 when mpv has no value, for example for media whose length is unknown.
  return g_lib->mpv_get_property(g_player.mpv, property, MPV_FORMAT_DOUBLE, &v) >= 0 ? v : 0;
}

bool StartRenderer() {
  Player& p = g_player;
  char api[] = MPV_RENDER_API_TYPE_SW;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (g_lib->mpv_render_context_create(&p.render, p.mpv, params) < 0) {
    p.render = nullptr;
    return false;
  }
  // MpvClose leaves quit set, so it must be cleared before the thread starts or the new thread
  // would return at once. No lock is needed while no thread is running.
  p.quit = p.update = false;
  p.front = Picture{};
  p.thread = std::thread(RenderLoop);
  g_lib->mpv_render_context_set_update_callback(p.render, OnRenderUpdate, nullptr);
  return true;
}

// Must run before mpv_initialize, since options such as "config" take effect there. "pause" keeps
// the file from playing while MpvOpen still waits, and "keep-open" makes mpv pause at the end
// instead of unloading the file, which MpvTakeEvents depends on.
void SetOptions(bool silent_output) {
  mpv_handle* m = g_player.mpv;
  const char* options[][2] = {
      {"config", "no"},          {"terminal", "no"},      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"}, {"osc", "no"},         {"load-scripts", "no"},
      {"ytdl", "no"},            {"idle", "yes"},         {"keep-open", "yes"},
      {"pause", "yes"},          {"vo", "libmpv"},        {"hwdec", "no"},
      {"audio-display", "no"},   {"sub-auto", "no"},      {"audio-file-auto", "no"},
      {"cover-art-auto", "no"},  {"msg-level", "all=no"},   {"access-references", "no"},
      {"load-unsafe-playlists", "no"},
      // The picture is stretched over the whole video window, as titles
      // expect of their placement rectangle; no bars keep its proportions.
      {"keepaspect", "no"},
  };
  for (const auto& o : options) g_lib->mpv_set_option_string(m, o[0], o[1]);
  if (silent_output) g_lib->mpv_set_option_string(m, "ao", "null");
}

// Waits for the file to be loaded or to fail.
MpvOpenError AwaitLoad() {
  using Clock = std::chrono::steady_clock;
  // Polls without blocking, so that the owner's wait callback gets a turn whenever the queue is
  // empty. A rejected command, a failed file, a shutdown and running out of time all come back as
  // kLoad.
  const auto until = Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs);
  while (Clock::now() < until) {
    mpv_event* e = g_lib->mpv_wait_event(g_player.mpv, 0);
    switch (e->event_id) {
      case MPV_EVENT_NONE:
        if (g_player.callbacks.wait)
          g_player.callbacks.wait(5);
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
      case MPV_EVENT_FILE_LOADED: return MpvOpenError::kNone;
      case MPV_EVENT_COMMAND_REPLY:
        if (e->error < 0) return MpvOpenError::kLoad;
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(e->data);
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) return MpvOpenError::kLoad;
        break;
      }
      case MPV_EVENT_SHUTDOWN: return MpvOpenError::kLoad;
      default: break;
    }
  }
  return MpvOpenError::kLoad;
}
}  // namespace

bool MpvAvailable() {
  const MpvLibrary* lib = g_library.Get();
  if (!lib) return false;
  // Tries a handle of its own, so a player that is open is not disturbed. Initializing it shows
  // that the library works and not just that it loads.
  mpv_handle* m = lib->mpv_create();
  if (!m) return false;
  lib->mpv_set_option_string(m, "config", "no");
  lib->mpv_set_option_string(m, "terminal", "no");
  const bool ok = lib->mpv_initialize(m) >= 0;
  lib->mpv_terminate_destroy(m);
  return ok;
}

void MpvUseLibrary(const char* name) {
  // The open player's handle belongs to the library loaded now and has to be destroyed by it
  // before the name changes.
  MpvClose();
  g_library.UseName(name);
}

MpvOpenError MpvOpen(const std::string& host_path, const MpvCallbacks& callbacks, bool silent_output) {
  MpvClose();
  Player& p = g_player;
  p.callbacks = callbacks;
  if (!(g_lib = g_library.Get())) return MpvOpenError::kCreate;
  p.mpv = g_lib->mpv_create();
  if (!p.mpv) return MpvOpenError::kCreate;
  SetOptions(silent_output);
  if (g_lib->mpv_initialize(p.mpv) < 0) {
    MpvClose();
    return MpvOpenError::kCreate;
  }
  // The render context must exist before the file is loaded; with the "libmpv" output, mpv would
  // otherwise have nowhere to send video and would disable it.
  if (!StartRenderer()) {
    MpvClose();
    return MpvOpenError::kRender;
  }
  const char* load[] = {"loadfile", host_path.c_str(), nullptr};
  if (g_lib->mpv_command_async(p.mpv, 0, load) < 0) {
    MpvClose();
    return MpvOpenError::kLoad;
  }
  const MpvOpenError loaded = AwaitLoad();
  if (loaded != MpvOpenError::kNone) {
    MpvClose();
    return loaded;
  }
  p.has_video = TrackSelected("vid");
  p.has_audio = TrackSelected("aid");
  p.start = p.position = DoubleProperty("time-pos");
  p.duration = DoubleProperty("duration");
  p.eof = p.end_told = false;
  p.paused = p.want_paused = true;
  g_lib->mpv_observe_property(p.mpv, kEofReply, "eof-reached", MPV_FORMAT_FLAG);
  g_lib->mpv_observe_property(p.mpv, kPauseReply, "pause", MPV_FORMAT_FLAG);
  g_lib->mpv_observe_property(p.mpv, kPositionReply, "time-pos", MPV_FORMAT_DOUBLE);
  g_lib->mpv_set_wakeup_callback(p.mpv, OnWakeup, nullptr);
  // Events may have queued up before the callback was set, so the owner is told once by hand to
  // come and take them.
  OnWakeup(nullptr);
  return MpvOpenError::kNone;
}

void MpvClose() {
  Player& p = g_player;
  // The order matters: callbacks are unhooked first, then the thread is joined because it uses the
  // render context, then the context is freed, and last the handle, which must outlive its
  // context. The target size is kept for the next file.
  if (p.mpv) g_lib->mpv_set_wakeup_callback(p.mpv, nullptr, nullptr);
  if (p.render) {
    g_lib->mpv_render_context_set_update_callback(p.render, nullptr, nullptr);
    {
      std::lock_guard<std::mutex> guard(p.lock);
      p.quit = true;
    }
    p.wake.notify_one();
    if (p.thread.joinable()) p.thread.join();
    g_lib->mpv_render_context_free(p.render);
    p.render = nullptr;
  }
  if (p.mpv) g_lib->mpv_terminate_destroy(p.mpv);
  p.mpv = nullptr;
  p.has_video = p.has_audio = false;
  p.start = p.duration = p.position = 0;
  p.eof = false;
  std::lock_guard<std::mutex> guard(p.lock);
  p.front = Picture{};
}

bool MpvIsOpen() { return g_player.mpv != nullptr; }
bool MpvHasVideo() { return g_player.has_video; }
bool MpvHasAudio() { return g_player.has_audio; }
double MpvStartPosition() { return g_player.start; }
double MpvDuration() { return g_player.duration; }
// This is the position last seen by MpvTakeEvents or set by MpvSeek; mpv is not asked here.
double MpvPosition() { return g_player.position; }

void MpvSetPaused(bool paused) {
  if (!g_player.mpv) return;
  // Records the wish at once, while paused changes only when mpv reports it back. MpvTakeEvents
  // compares the two to recognize a pause that mpv made by itself.
  g_player.want_paused = paused;
  int flag = paused ? 1 : 0;
  g_lib->mpv_set_property_async(g_player.mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvSeek(double seconds) {
  if (!g_player.mpv) return;
  const std::string at = std::to_string(seconds);
  const char* seek[] = {"seek", at.c_str(), "absolute+exact", nullptr};
  g_lib->mpv_command_async(g_player.mpv, 0, seek);
  // Shows the new position before mpv has carried out the seek, and clears the end marks so that
  // reaching the end again is told again.
  g_player.position = seconds;
  g_player.eof = g_player.end_told = false;
}

void MpvSetVolume(int32_t hundredths_db) {
  if (!g_player.mpv) return;
  // mpv's volume is a percentage whose cube is the amplitude factor.
  double volume = 0;
  // Hundredths of a decibel become an amplitude factor and then its cube root: -6000 gives 0.001,
  // whose cube root is 0.1, so the volume is 10. A value of 0 gives 100, and -10000 or less is
  // silence.
  if (hundredths_db > -10000) volume = 100.0 * std::cbrt(std::pow(10.0, hundredths_db / 2000.0));
  g_lib->mpv_set_property_async(g_player.mpv, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

bool MpvTakeEvents() {
  Player& p = g_player;
  if (!p.mpv) return false;
  for (;;) {
    mpv_event* e = g_lib->mpv_wait_event(p.mpv, 0);
    if (e->event_id == MPV_EVENT_NONE) break;
    if (e->event_id != MPV_EVENT_PROPERTY_CHANGE) continue;
    const auto* prop = static_cast<const mpv_event_property*>(e->data);
    // A property that is unavailable at the moment arrives without data, and the last known value
    // is kept.
    if (!prop || !prop->data) continue;
    if (e->reply_userdata == kEofReply && prop->format == MPV_FORMAT_FLAG) {
      p.eof = *static_cast<int*>(prop->data) != 0;
    } else if (e->reply_userdata == kPauseReply && prop->format == MPV_FORMAT_FLAG) {
      p.paused = *static_cast<int*>(prop->data) != 0;
    } else if (e->reply_userdata == kPositionReply && prop->format == MPV_FORMAT_DOUBLE) {
      p.position = *static_cast<double*>(prop->data);
    }
  }
  // mpv tells the end of the file as soon as its last data is decoded, while
  // the sound output still holds a few tenths of a second; it pauses by
  // itself once that has played. The end is told then.
  const bool at_end = p.eof && p.paused && !p.want_paused;
  // True for one call per end. While the sound drains, eof is set but paused is not, so the result
  // is false; the pause event makes it true once, and end_told then holds it back until a seek or
  // a new open.
  const bool ended = at_end && !p.end_told;
  if (at_end) p.end_told = true;
  return ended;
}

void MpvSetTargetSize(int width, int height) {
  Player& p = g_player;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.target_w == width && p.target_h == height) return;
    p.target_w = width;
    p.target_h = height;
    // Wakes the thread to redraw at the new size. Without a player the size is just stored, and
    // the next render thread picks it up.
    p.update = p.render != nullptr;
  }
  p.wake.notify_one();
}

bool MpvLatestFrame(std::vector<uint32_t>& pixels, int& width, int& height) {
  Player& p = g_player;
  std::lock_guard<std::mutex> guard(p.lock);
  if (!p.front.valid) return false;
  // Copies the picture and leaves it in place, so the same one can be fetched again. When there is
  // none, the outputs are left untouched.
  pixels = p.front.pixels;
  width = p.front.width;
  height = p.front.height;
  return true;
}

}  // namespace qelm
