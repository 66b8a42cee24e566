#include "media/midi_player.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "host/error_box.h"
#include "host/gateway.h"
#include "library/exp_file.h"
#include "media/midi_file.h"
#include "media/midi_volume_tool.h"
#include "platform/fluid_synth.h"
#include "platform/sdl_music_audio.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

constexpr uint32_t kMaxPathBytes = 260;
constexpr int64_t kRefPerSecond = 10000000;  // reference time: 100 ns units

// The synthesiser renders on the output's thread under the player's lock;
// the window thread takes that lock only to change the song (load, play,
// stop, pause, free), so it waits at most for the block being rendered. The
// questions it asks (playing? where?) take no lock: the synthesiser and its
// song player are replaced only by the window thread itself, the player keeps
// its status atomically and its tick is one word, and the performance clock
// is an atomic count of rendered frames.
struct Player {
  std::mutex lock;
  std::unique_ptr<FluidMusic> performance;
  int source = 0;                 // the output's id of the synthesiser
  bool loader = false;
  std::atomic<uint64_t> frames{0};  // rendered since start-up: the performance clock

  bool segment = false;
  std::vector<uint8_t> file_data;
  MidiFileFacts facts;
  std::unique_ptr<MidiVolumeTool> tool;
  int start_tick = 0;             // where the next resume starts
  int32_t pause_count = 0;
  int32_t repeat = 0;
  int64_t played_time = 0;
  int64_t length_time = 0;
  int64_t start_time = 0;
};

Player& P() {
  static Player player;
  return player;
}

int64_t Now() { return static_cast<int64_t>(P().frames.load() * kRefPerSecond / kMusicRate); }

// On the output's thread: the song's messages pass the volume tool.
void FilterEvent(void* user, int status, int channel, int data1, int& data2) {
  auto* player = static_cast<Player*>(user);
  if (player->tool) player->tool->ProcessMessage(status, channel, data1, data2);
}

// On the output's thread: queued volume messages first, then the
// synthesiser's block.
void RenderSource(void* user, int32_t* mix, int frames) {
  auto* player = static_cast<Player*>(user);
  std::lock_guard<std::mutex> hold(player->lock);
  if (!player->performance) return;
  if (player->tool) {
    const auto queued = player->tool->TakeQueued();
    for (int ch = 0; ch < kMidiToolChannels; ++ch)
      if (queued[static_cast<size_t>(ch)] >= 0) player->performance->ControlChange(ch, 7, queued[static_cast<size_t>(ch)]);
  }
  static thread_local std::vector<int16_t> block;
  block.resize(static_cast<size_t>(2 * frames));
  player->performance->Render(block.data(), frames);
  for (int i = 0; i < 2 * frames; ++i) mix[i] += block[static_cast<size_t>(i)];
  player->frames += static_cast<uint64_t>(frames);
}

bool SongPlaying() { return P().performance && P().performance->SongPlaying(); }

// Repeat loops only a song with a length the synthesiser's player keeps:
// one without would restart endlessly inside a single rendered block.
bool StartSong(int tick) {
  Player& p = P();
  std::lock_guard<std::mutex> hold(p.lock);
  const bool loop = p.repeat != 0 && p.facts.repeatable;
  if (!p.performance->StartSong(p.file_data.data(), p.file_data.size(), tick, static_cast<int>(p.facts.end_tick),
                                 loop)) return false;
  p.start_time = Now();
  return true;
}

void StopSong() {
  std::lock_guard<std::mutex> hold(P().lock);
  P().performance->StopSong();
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
  ExpFile* file = OpenExpFile(path);
  if (!file) return false;
  const int32_t size = GetExpFileSize(file);
  bool ok = size > 0;
  if (ok) {
    out.resize(static_cast<size_t>(size));
    uint32_t got = 0;
    ok = ReadExpFile(file, out.data(), static_cast<uint32_t>(size), &got) && got == static_cast<uint32_t>(size);
  }
  CloseExpFile(file);
  if (!ok) out.clear();
  return ok;
}

uint32_t ServeLoad(uint32_t, uint32_t path) { return MidiLoad(path); }
uint32_t ServeFree(uint32_t, uint32_t) { return MidiFree(); }
uint32_t ServePlay(uint32_t, uint32_t) { return MidiPlay(); }
uint32_t ServeStop(uint32_t, uint32_t) { return MidiStop(); }
uint32_t ServePause(uint32_t, uint32_t) { return MidiPause(); }
uint32_t ServeReplay(uint32_t, uint32_t) { return MidiReplay(); }
uint32_t ServeSetVolume(uint32_t, uint32_t v) { return MidiSetVolume(static_cast<int32_t>(v)); }
uint32_t ServeGetVolume(uint32_t, uint32_t) { return MidiGetVolume(); }
uint32_t ServeIsPlaying(uint32_t, uint32_t) { return MidiIsPlaying(); }
uint32_t ServeGetPosition(uint32_t, uint32_t) { return MidiGetPosition(); }
uint32_t ServeSetRepeat(uint32_t flag, uint32_t) { return MidiSetRepeat(static_cast<int32_t>(flag)); }

}  // namespace

int InitDirectMusic() {
  Player& p = P();
  if (p.performance) return 1;
  std::unique_ptr<FluidMusic> performance = FluidMusic::Create(kMusicRate);
  if (!performance) return 0;
  if (!performance->LoadSoundFont(kGeneralMidiSoundFont)) {
    ErrorBox(1, "DirectMusicPerformance の初期化に失敗しました。");
    return 0;
  }
  performance->SetEventFilter(FilterEvent, &p);
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.performance = std::move(performance);
  }
  if (!OpenMusicOutput()) {
    ErrorBox(1, "ポートの選択に失敗しました。");
    return 0;
  }
  if (!(p.source = AttachMusicSource(RenderSource, &p))) {
    CloseMusicOutput();
    ErrorBox(1, "ポートの選択に失敗しました。");
    return 0;
  }
  // Files are read whole and checked here; nothing is cached between loads.
  p.loader = true;
  return 1;
}

int ReleaseDirectMusic() {
  Player& p = P();
  MidiFree();
  if (p.source) {
    DetachMusicSource(p.source);
    CloseMusicOutput();
    p.source = 0;
  }
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.performance.reset();
  }
  p.loader = false;
  return 1;
}

uint32_t MidiLoad(uint32_t path_addr) {
  Player& p = P();
  if (!path_addr || !p.loader) return 0;
  if (!MidiFree()) return 0;
  const char* path = Mem().String(path_addr, kMaxPathBytes);
  if (!path || !ReadWholeFile(path, p.file_data)) return 0;
  if (!ReadMidiFile(p.file_data.data(), p.file_data.size(), p.facts)) {
    p.file_data.clear();
    return 0;
  }
  std::lock_guard<std::mutex> hold(p.lock);
  p.tool = std::make_unique<MidiVolumeTool>();
  p.performance->Reset();  // the file plays with freshly set-up instruments
  p.segment = true;
  return 1;
}

uint32_t MidiFree() {
  Player& p = P();
  if (p.segment) {
    std::lock_guard<std::mutex> hold(p.lock);
    p.performance->StopSong();
    p.tool.reset();
    p.segment = false;
  }
  p.file_data.clear();
  p.file_data.shrink_to_fit();
  return 1;
}

uint32_t MidiPlay() {
  Player& p = P();
  p.pause_count = 0;
  if (!p.segment) return 1;
  MidiStop();
  if (!StartSong(0)) return 0;
  p.length_time = p.facts.length_100ns;
  return 1;
}

uint32_t MidiStop() {
  Player& p = P();
  if (p.segment) StopSong();
  p.start_tick = 0;
  p.played_time = 0;
  return 1;
}

uint32_t MidiPause() {
  Player& p = P();
  if (p.pause_count > 0) ++p.pause_count;
  if (!p.segment || !SongPlaying()) return 1;
  p.pause_count = 1;
  std::lock_guard<std::mutex> hold(p.lock);
  p.played_time += Now() - p.start_time;
  p.start_tick = p.performance->SongTick();
  p.performance->StopSong();
  return 1;
}

uint32_t MidiReplay() {
  Player& p = P();
  if (p.pause_count == 0) return 1;
  if (--p.pause_count > 0) return 1;
  if (!p.segment) return 1;
  return StartSong(p.start_tick) ? 1 : 0;
}

uint32_t MidiSetVolume(int32_t volume) {
  Player& p = P();
  if (p.tool) p.tool->SetMasterVolume(static_cast<uint32_t>(volume < 0 ? 0 : volume > 100 ? 100 : volume), true);
  return 1;
}

uint32_t MidiGetVolume() { return P().tool ? static_cast<uint32_t>(P().tool->Volume()) : 0; }

uint32_t MidiIsPlaying() { return P().segment && SongPlaying() ? 1 : 0; }

uint32_t MidiGetPosition() {
  Player& p = P();
  if (!MidiIsPlaying()) return 0;
  int64_t position = p.played_time + Now() - p.start_time;
  if (p.length_time > 0) position %= p.length_time;
  return static_cast<uint32_t>(position / 10000);
}

uint32_t MidiSetRepeat(int32_t flag) {
  P().repeat = flag;
  return 1;
}

int32_t MidiPauseCount() { return P().pause_count; }

void RenderMidi(int32_t* mix, int frames) {
  MusicOutputLock hold;
  RenderSource(&P(), mix, frames);
}

void InstallMidiBuiltins() {
  const GatewayServer servers[] = {ServeLoad,      ServeFree,      ServePlay,      ServeStop,
                                   ServePause,     ServeReplay,    ServeSetVolume, ServeGetVolume,
                                   ServeIsPlaying, ServeGetPosition, ServeSetRepeat};
  const int first = FindBuiltin("midi_load");
  for (int i = 0; i < 11; ++i) SetGatewayServer(GatewayMessageOf(first + i), servers[i]);
}

}  // namespace qelm
