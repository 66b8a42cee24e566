#include "media/video_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/error_box.h"
#include "core/host_messages.h"
#include "core/title_path.h"
#include "core/window_requests.h"
#include "core/window_view.h"
#include "graphics/pages.h"
#include "platform/mpv_player.h"
#include "vm/gateway.h"

namespace qelm {

namespace {
constexpr int32_t kSilent = -10000;
constexpr int kStopFadeMs = 500;
constexpr size_t kMaxPath = 259;

struct Saved {
  int32_t playing = 0;
  int32_t pause_count = 0;
  double position = 0;
  bool pending = false;
};

struct Player {
  bool audio_only = false;
  int32_t playing = 0;
  int32_t pause_count = 0;
  int32_t repeat = 0;
  double start = 0;
  double stop_time = 0;
  int32_t volume = 0;
  int32_t rect[4] = {};       // empty: the whole client area
  int32_t placed[4] = {};
  std::string path;
  Saved saved;
};
Player g_media;
std::atomic<bool> g_events_posted{false};
std::atomic<bool> g_repaint_posted{false};

bool Open() { return MpvIsOpen(); }
bool RectEmpty(const int32_t r[4]) { return r[2] <= r[0] || r[3] <= r[1]; }

void PostEvents() {
  if (!g_events_posted.exchange(true)) PostMainWindowMessage(kWmGraphNotify, 0, 0);
}

void PostRepaint() {
  if (g_repaint_posted.exchange(true)) return;
  PostToWindowThread([] {
    g_repaint_posted = false;
    if (MainWindowExists()) PaintMainWindow();
  });
}

// Sound goes to no device under SDL's dummy audio driver (tests and CI).
bool SilentOutput() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver && std::strcmp(driver, "dummy") == 0;
}

std::string HostMediaPath(const std::string& sjis) {
  std::error_code ec;
  // An absolute path: mpv takes it as a local file, never as a URL or a
  // protocol of its own.
  const std::filesystem::path host = std::filesystem::absolute(ResolveTitlePath(sjis), ec);
  return ec ? std::string() : host.string();
}

void ReleaseDirectMedia() {
  const bool had_video = Open() && !g_media.audio_only;
  MediaStop();
  g_media.playing = 0;
  MpvClose();
  g_media.audio_only = false;
  std::memset(g_media.placed, 0, sizeof g_media.placed);
  // The video window is hidden: the page beneath it shows again, whether or
  // not the player still had a picture to deliver.
  if (had_video) PostRepaint();
}

int InitDirectMedia(const std::string& sjis_path) {
  g_media.path = sjis_path.substr(0, kMaxPath);
  MpvCallbacks callbacks;
  callbacks.events = PostEvents;
  callbacks.frame = PostRepaint;
  const std::string host = HostMediaPath(g_media.path);
  const MpvOpenError error = host.empty() ? MpvOpenError::kLoad : MpvOpen(host, callbacks, SilentOutput());
  if (error != MpvOpenError::kNone) {
    ReleaseDirectMedia();
    switch (error) {
      case MpvOpenError::kCreate: ErrorBox(1, "GraphBuilder の作成に失敗しました。"); break;
      case MpvOpenError::kRender: ErrorBox(1, "VideoWindow の作成に失敗しました。"); break;
      default: ErrorBox(1, "レンダーファイルのオープンに失敗しました。"); break;
    }
    return 0;
  }
  g_media.audio_only = !MpvHasVideo();
  MpvSetVolume(g_media.volume);
  if (!g_media.audio_only) PlaceVideoWindow();
  g_media.start = MpvStartPosition();
  g_media.stop_time = MpvDuration();
  return 1;
}

void Run() { MpvSetPaused(false); }
void Halt() { MpvSetPaused(true); }

// The size the picture is rendered at: the placed size, unless that holds
// more than four times the client area's pixels (a placement far larger than
// the window, of which only a part shows). Then both sides shrink by one
// factor, so that the picture keeps its proportions and the memory it takes
// stays bounded; the paint stretches it over the placement either way.
void RenderSize(int32_t placed_w, int32_t placed_h, int client_w, int client_h, int& w, int& h) {
  const int64_t pw = std::max(placed_w, 0), ph = std::max(placed_h, 0);
  const int64_t budget = 4 * int64_t{std::max(client_w, 0)} * std::max(client_h, 0);
  if (pw * ph <= budget) {
    w = static_cast<int>(pw), h = static_cast<int>(ph);
    return;
  }
  const double f = std::sqrt(static_cast<double>(budget) / (static_cast<double>(pw) * static_cast<double>(ph)));
  w = static_cast<int>(std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(pw) * f)));
  h = static_cast<int>(std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(ph) * f)));
}

void Copy(uint32_t* frame, int width, int height, size_t pitch, const std::vector<uint32_t>& pixels, int pw, int ph) {
  const int32_t* p = g_media.placed;
  if (p[2] <= 0 || p[3] <= 0 || pw <= 0 || ph <= 0) return;
  // In 64 bits: a placement near the ends of the 32-bit range must not
  // overflow its far edge.
  const int64_t left = p[0], top = p[1];
  const int y0 = static_cast<int>(std::clamp<int64_t>(top, 0, height));
  const int y1 = static_cast<int>(std::clamp<int64_t>(top + p[3], 0, height));
  const int x0 = static_cast<int>(std::clamp<int64_t>(left, 0, width));
  const int x1 = static_cast<int>(std::clamp<int64_t>(left + p[2], 0, width));
  for (int y = y0; y < y1; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame) + pitch * size_t(y));
    const int64_t sy = (y - top) * ph / p[3];
    for (int x = x0; x < x1; ++x) {
      const int64_t sx = (x - left) * pw / p[2];
      row[x] = pixels[size_t(sy) * size_t(pw) + size_t(sx)];
    }
  }
}
}  // namespace

int32_t VideoVolumeOf(int32_t volume) {
  if (volume > 100) volume = 100;
  if (volume <= 0) return kSilent;
  return static_cast<int32_t>(std::trunc(5000.0 * std::log10(volume / 100.0)));
}

int MediaOpen(const std::string& sjis_path) {
  g_media.playing = 0;
  g_media.pause_count = 0;
  if (Open()) ReleaseDirectMedia();
  return InitDirectMedia(sjis_path);
}

int MediaClose() {
  ReleaseDirectMedia();
  return 1;
}

int MediaPlay() {
  if (!Open()) return 0;
  MpvSeek(g_media.start);
  g_media.playing = 1;
  g_media.pause_count = 0;
  Run();
  return 1;
}

int MediaStop() {
  if (!Open()) return 0;
  if (MpvHasAudio()) {
    MpvSetVolume(kSilent);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopFadeMs));
  }
  g_media.playing = 0;
  Halt();
  MpvSetVolume(g_media.volume);
  return 1;
}

int MediaPause(int pause) {
  if (pause) {
    if (g_media.pause_count++ > 0) return 1;
    if (!g_media.playing || !Open()) return 0;
    Halt();
    return 1;
  }
  if (g_media.pause_count > 0 && --g_media.pause_count == 0) {
    if (!g_media.playing || !Open()) return 0;
    Run();
  }
  return 1;
}

int MediaIsPlaying() { return g_media.playing; }

int MediaSetRepeat(int flag) {
  g_media.repeat = flag;
  return 1;
}

int MediaSetRect(ScriptAddr rect) {
  if (rect) {
    int32_t r[4];
    if (!Mem().ReadRaw(rect, r, sizeof r)) return 0;
    std::memcpy(g_media.rect, r, sizeof r);
  } else {
    const int32_t whole[4] = {0, 0, LogicalWidth(), LogicalHeight()};
    std::memcpy(g_media.rect, whole, sizeof whole);
  }
  PlaceVideoWindow();
  return 1;
}

int MediaSetVolume(int32_t volume) {
  g_media.volume = VideoVolumeOf(volume);
  MpvSetVolume(g_media.volume);
  return 1;
}

int PlaceVideoWindow() {
  if (!Open() || g_media.audio_only) return 0;
  int cw, ch;
  GetClientSize(cw, ch);
  const int32_t offset = PresentationOffsetY();
  const int32_t lw = LogicalWidth(), lh = LogicalHeight();
  const int32_t* r = g_media.rect;
  // Worked out in 64 bits, so that no rectangle a script passes overflows;
  // a result beyond the 32-bit range keeps its low 32 bits.
  const int64_t left = r[0], top = r[1], width = int64_t{r[2]} - r[0], height = int64_t{r[3]} - r[1];
  int64_t placed[4];
  if (RectEmpty(r)) {
    placed[0] = 0, placed[1] = -offset, placed[2] = cw, placed[3] = ch;
  } else if (cw == lw && ch == lh) {
    placed[0] = left, placed[1] = top - offset, placed[2] = width, placed[3] = height;
  } else {
    placed[0] = cw * left / lw;
    placed[1] = ch * top / lh - offset;
    placed[2] = cw * width / lw;
    placed[3] = ch * height / lh;
  }
  int32_t* p = g_media.placed;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<int32_t>(placed[i]);
  int render_w = 0, render_h = 0;
  RenderSize(p[2], p[3], cw, ch, render_w, render_h);
  MpvSetTargetSize(render_w, render_h);
  PostRepaint();
  return 1;
}

void OnMediaEvent() {
  g_events_posted = false;
  if (!Open() || !MpvTakeEvents()) return;
  if (g_media.repeat) {
    MpvSeek(g_media.start);
    Run();  // the player holds still at the end; the graph keeps running
    return;
  }
  g_media.playing = 0;
  Halt();
}

int MediaDisplaySwitch(int after) {
  Saved& s = g_media.saved;
  if (!after) {
    if (!Open()) return 0;
    s.playing = g_media.playing;
    s.pause_count = g_media.pause_count;
    s.position = MpvPosition();
    ReleaseDirectMedia();
    s.pending = true;
    return 1;
  }
  if (!s.pending) return 0;
  s.pending = false;
  if (Open()) ReleaseDirectMedia();
  if (!InitDirectMedia(g_media.path)) return 0;
  MpvSeek(s.position);
  g_media.playing = 0;
  g_media.pause_count = 0;
  if (s.playing) {
    g_media.playing = 1;
    Run();
    if (s.pause_count > 0) {
      Halt();
      g_media.pause_count = s.pause_count;
    }
  }
  return 1;
}

MediaState GetMediaState() {
  MediaState s;
  s.open = Open();
  s.audio_only = g_media.audio_only;
  s.playing = g_media.playing;
  s.pause_count = g_media.pause_count;
  s.repeat = g_media.repeat;
  s.volume = g_media.volume;
  std::memcpy(s.rect, g_media.rect, sizeof s.rect);
  std::memcpy(s.placed, g_media.placed, sizeof s.placed);
  return s;
}

void DrawVideoOver(uint32_t* frame, int width, int height, size_t pitch) {
  if (!Open() || g_media.audio_only || !frame) return;
  std::vector<uint32_t> pixels;
  int pw = 0, ph = 0;
  if (MpvLatestFrame(pixels, pw, ph)) Copy(frame, width, height, pitch, pixels, pw, ph);
}

}  // namespace qelm
