#include "media/midi_player.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/error_box.h"
#include "library/exp_file.h"
#include "media/midi_file.h"
#include "media/midi_volume_tool.h"
#include "platform/fluid_synth.h"
#include "platform/sdl_music_audio.h"
#include "vm/builtins.h"
#include "vm/gateway.h"

namespace qelm {

namespace {

constexpr uint32_t kMaxPathBytes = 260;
constexpr int64_t kRefPerSecond = 10000000;  // reference time: 100 ns units

// The synthesiser is driven only by the output's thread. The window thread
// never waits for it: it posts its changes of the song (start, stop, reset,
// a new volume tool) to a mailbox, which the output's thread empties before
// each block it renders, and it answers questions from what the output's
// thread published after its last block, or, while changes are still in the
// mailbox, from the state those changes lead to. The mailbox's lock is held
// only to add or take commands, never while rendering.
struct Command {
  enum Kind { kStart, kStop, kReset, kTool };
  explicit Command(Kind k) : kind(k) {}
  Kind kind;
  std::shared_ptr<const std::vector<uint8_t>> song;  // kStart
  int tick = 0;                                      // kStart
  int end_tick = 0;                                  // kStart
  bool loop = false;                                 // kStart
  std::shared_ptr<MidiVolumeTool> tool;              // kTool
};

struct Player {
  std::unique_ptr<FluidMusic> performance;  // made before and freed after the output runs it
  int source = 0;                 // the output's id of the synthesiser
  bool loader = false;
  std::atomic<uint64_t> frames{0};  // rendered since start-up: the performance clock

  // Window thread and output's thread.
  std::mutex mailbox_lock;
  std::vector<Command> mailbox;
  std::atomic<uint64_t> posted{0};     // commands posted
  std::atomic<uint64_t> applied{0};    // commands applied and published
  std::atomic<bool> song_playing{false};
  std::atomic<int> song_tick{0};
  std::atomic<uint64_t> song_start_frame{0};  // the performance clock when the last start took effect

  // Output's thread only.
  std::shared_ptr<MidiVolumeTool> render_tool;

  // Window thread only.
  bool segment = false;
  std::vector<uint8_t> file_data;
  MidiFileFacts facts;
  std::shared_ptr<MidiVolumeTool> tool;
  bool expect_playing = false;    // what the posted commands lead to
  int expect_tick = 0;
  int start_tick = 0;             // where the next resume starts
  int32_t pause_count = 0;
  int32_t repeat = 0;
  int64_t played_time = 0;
  int64_t length_time = 0;
  int64_t posted_start_time = 0;  // the performance clock when the last start was posted
};

Player& P() {
  static Player player;
  return player;
}

int64_t FramesToRef(uint64_t frames) { return static_cast<int64_t>(frames * kRefPerSecond / kMusicRate); }
int64_t Now() { return FramesToRef(P().frames.load()); }

// On the output's thread: the song's messages pass the volume tool.
void FilterEvent(void* user, int status, int channel, int data1, int& data2) {
  auto* player = static_cast<Player*>(user);
  if (player->render_tool) player->render_tool->ProcessMessage(status, channel, data1, data2);
}

void Apply(Player& p, Command& c) {
  switch (c.kind) {
    case Command::kStart:
      if (p.performance->StartSong(c.song->data(), c.song->size(), c.tick, c.end_tick, c.loop))
        p.song_start_frame = p.frames.load();
      break;
    case Command::kStop: p.performance->StopSong(); break;
    case Command::kReset: p.performance->Reset(); break;
    case Command::kTool: p.render_tool = std::move(c.tool); break;
  }
}

// On the output's thread: the posted changes, the queued volume messages,
// then the synthesiser's block; afterwards what the window thread may ask.
void RenderSource(void* user, int32_t* mix, int frames) {
  auto* player = static_cast<Player*>(user);
  if (!player->performance) return;
  std::vector<Command> commands;
  uint64_t taken = 0;
  {
    std::lock_guard<std::mutex> hold(player->mailbox_lock);
    commands.swap(player->mailbox);
    taken = player->posted.load();
  }
  for (Command& c : commands) Apply(*player, c);
  if (player->render_tool) {
    const auto queued = player->render_tool->TakeQueued();
    for (int ch = 0; ch < kMidiToolChannels; ++ch)
      if (queued[static_cast<size_t>(ch)] >= 0) player->performance->ControlChange(ch, 7, queued[static_cast<size_t>(ch)]);
  }
  static thread_local std::vector<int16_t> block;
  block.resize(static_cast<size_t>(2 * frames));
  player->performance->Render(block.data(), frames);
  for (int i = 0; i < 2 * frames; ++i) mix[i] += block[static_cast<size_t>(i)];
  player->frames += static_cast<uint64_t>(frames);
  player->song_playing = player->performance->SongPlaying();
  player->song_tick = player->performance->SongTick();
  player->applied = taken;
}

void Post(Command c) {
  Player& p = P();
  std::lock_guard<std::mutex> hold(p.mailbox_lock);
  p.mailbox.push_back(std::move(c));
  ++p.posted;
}

// Whether every posted change has taken effect (and been published).
bool Settled() { return P().applied.load() == P().posted.load(); }

bool SongPlaying() { return Settled() ? P().song_playing.load() : P().expect_playing; }
int SongTick() { return Settled() ? P().song_tick.load() : P().expect_tick; }
int64_t StartTime() { return Settled() ? FramesToRef(P().song_start_frame.load()) : P().posted_start_time; }

// Repeat loops only a song with a length the synthesiser's player keeps:
// one without would restart endlessly inside a single rendered block.
void StartSong(int tick) {
  Player& p = P();
  Command c(Command::kStart);
  c.song = std::make_shared<const std::vector<uint8_t>>(p.file_data);
  c.tick = tick;
  c.end_tick = static_cast<int>(p.facts.end_tick);
  c.loop = p.repeat != 0 && p.facts.repeatable;
  p.expect_playing = true;
  p.expect_tick = tick;
  p.posted_start_time = Now();
  Post(std::move(c));
}

void StopSong() {
  Player& p = P();
  p.expect_playing = false;
  p.expect_tick = 0;
  Post(Command(Command::kStop));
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
  p.performance = std::move(performance);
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
  // The output no longer runs the synthesiser: it and the mailbox go.
  p.performance.reset();
  {
    std::lock_guard<std::mutex> hold(p.mailbox_lock);
    p.mailbox.clear();
    p.applied = p.posted.load();
  }
  p.render_tool.reset();
  p.song_playing = false;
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
  p.tool = std::make_shared<MidiVolumeTool>();
  Command tool(Command::kTool);
  tool.tool = p.tool;
  Post(std::move(tool));
  Post(Command(Command::kReset));  // the file plays with freshly set-up instruments
  p.segment = true;
  return 1;
}

uint32_t MidiFree() {
  Player& p = P();
  if (p.segment) {
    StopSong();
    p.tool.reset();
    Post(Command(Command::kTool));
    p.segment = false;
    // Where a pause left the song belongs to the song: the next file starts
    // from its beginning, also when a resume starts it.
    p.start_tick = 0;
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
  StartSong(0);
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
  p.played_time += Now() - StartTime();
  p.start_tick = SongTick();
  StopSong();
  return 1;
}

uint32_t MidiReplay() {
  Player& p = P();
  if (p.pause_count == 0) return 1;
  if (--p.pause_count > 0) return 1;
  if (!p.segment) return 1;
  StartSong(p.start_tick);
  return 1;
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
  int64_t position = p.played_time + Now() - StartTime();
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
