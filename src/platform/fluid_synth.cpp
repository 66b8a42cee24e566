/*
 * Plays a MIDI song from memory through FluidSynth, whose functions are reached through a table
 * looked up at run time. Create builds the settings and then the synthesiser; StartSong attaches a
 * new player to it, and Render pulls out samples, which is also what moves the player on. Each
 * event the player reaches goes through PassEvent to the synthesiser, while NoteTick records that
 * the song has begun to move. All of them work on one Parts record.
 */
#include "platform/fluid_synth.h"

#include <fluidsynth.h>

#include <atomic>

#include "platform/shared_library.h"

namespace qelm {

namespace {

void QuietLog(int, const char*, void*) {}

// FluidSynth's functions, looked up when the first synthesiser is made.
#define QELM_FLUID_FUNCTIONS(X) \
  X(delete_fluid_player) \
  X(delete_fluid_settings) \
  X(delete_fluid_synth) \
  X(fluid_midi_event_get_channel) \
  X(fluid_midi_event_get_control) \
  X(fluid_midi_event_get_type) \
  X(fluid_midi_event_get_value) \
  X(fluid_midi_event_set_value) \
  X(fluid_player_add_mem) \
  X(fluid_player_get_current_tick) \
  X(fluid_player_get_status) \
  X(fluid_player_play) \
  X(fluid_player_seek) \
  X(fluid_player_set_loop) \
  X(fluid_player_set_playback_callback) \
  X(fluid_player_set_tick_callback) \
  X(fluid_player_stop) \
  X(fluid_set_log_function) \
  X(fluid_settings_setint) \
  X(fluid_settings_setnum) \
  X(fluid_settings_setstr) \
  X(fluid_synth_all_sounds_off) \
  X(fluid_synth_cc) \
  X(fluid_synth_handle_midi_event) \
  X(fluid_synth_sfload) \
  X(fluid_synth_system_reset) \
  X(fluid_synth_write_s16) \
  X(new_fluid_player) \
  X(new_fluid_settings) \
  X(new_fluid_synth)

QELM_LIBRARY_TABLE(FluidLibrary, QELM_FLUID_FUNCTIONS);

// The library's own messages stay quiet.
bool SilenceLog(const FluidLibrary& table) {
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    table.fluid_set_log_function(level, QuietLog, nullptr);
  return true;
}
LazyLibrary<FluidLibrary> g_library(kFluidSynthLibrary, SilenceLog);

}  // namespace

// The player's callbacks hold this record's address, so it must stay in place until the player is
// deleted.
struct FluidMusic::Parts {
  const FluidLibrary* lib = nullptr;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  int start_tick = 0;
  int end_tick = 0;
  bool loop = false;
  std::atomic<bool> ticked{false};  // the player has run at least once
  MidiEventFilter filter = nullptr;
  void* filter_user = nullptr;
};

namespace {

int PassEvent(void* data, fluid_midi_event_t* event) {
  auto* parts = static_cast<FluidMusic::Parts*>(data);
  const FluidLibrary* lib = parts->lib;
  const int type = lib->fluid_midi_event_get_type(event);
  // The filter is shown message types 0x80 to 0xD0; pitch bends (0xE0) and system messages go
  // straight to the synthesiser.
  if (parts->filter && type >= 0x80 && type < 0xF0 && type != 0xE0) {
    int value = lib->fluid_midi_event_get_value(event);
    const int original = value;
    parts->filter(parts->filter_user, type, lib->fluid_midi_event_get_channel(event),
                  lib->fluid_midi_event_get_control(event), value);
    // Channel and control were passed by value, so the data value is the one thing a filter can
    // alter.
    if (value != original) lib->fluid_midi_event_set_value(event, value);
  }
  return lib->fluid_synth_handle_midi_event(parts->synth, event);
}

int NoteTick(void* data, int) {
  // From here on SongTick reads the player's own counter instead of the start tick.
  static_cast<FluidMusic::Parts*>(data)->ticked = true;
  return FLUID_OK;
}

}  // namespace

std::unique_ptr<FluidMusic> FluidMusic::Create(int rate) {
  const FluidLibrary* lib = g_library.Get();
  if (!lib) return nullptr;
  std::unique_ptr<FluidMusic> music(new FluidMusic);
  music->parts_ = std::make_unique<Parts>();
  Parts& p = *music->parts_;
  p.lib = lib;
  p.settings = p.lib->new_fluid_settings();
  // On an early return the destructor cleans up, skipping whatever was not made yet.
  if (!p.settings) return nullptr;
  p.lib->fluid_settings_setnum(p.settings, "synth.sample-rate", rate);
  // Song time follows the samples rendered, not the system clock, so a pause in rendering also
  // pauses the song.
  p.lib->fluid_settings_setstr(p.settings, "player.timing-source", "sample");
  // A resume must keep the channels' state; the player resets nothing.
  p.lib->fluid_settings_setint(p.settings, "player.reset-synth", 0);
  // The settings are read here, so they must be complete before this call, and they must outlive
  // the synthesiser.
  p.synth = p.lib->new_fluid_synth(p.settings);
  if (!p.synth) return nullptr;
  return music;
}

FluidMusic::~FluidMusic() {
  if (!parts_) return;
  // Teardown runs against the order of creation: the player uses the synthesiser, which uses the
  // settings.
  StopSong();
  if (parts_->synth) parts_->lib->delete_fluid_synth(parts_->synth);
  if (parts_->settings) parts_->lib->delete_fluid_settings(parts_->settings);
}

bool FluidMusic::LoadSoundFont(const char* path) {
  // The 1 makes the channels pick their presets again, now from the new SoundFont.
  return parts_->lib->fluid_synth_sfload(parts_->synth, path, 1) != FLUID_FAILED;
}

void FluidUseLibrary(const char* name) { g_library.UseName(name); }

void FluidMusic::SetEventFilter(MidiEventFilter filter, void* user) {
  parts_->filter = filter;
  parts_->filter_user = user;
}

bool FluidMusic::StartSong(const uint8_t* data, size_t size, int start_tick, int end_tick, bool loop) {
  // An earlier song ends first, which also keeps its callbacks from seeing the fields changed
  // below.
  StopSong();
  Parts& p = *parts_;
  p.player = p.lib->new_fluid_player(p.synth);
  if (!p.player) return false;
  p.start_tick = start_tick;
  p.end_tick = end_tick;
  p.loop = loop;
  p.ticked = false;
  // This callback replaces the player's direct delivery to the synthesiser, so PassEvent has to
  // forward each event itself or the song would be silent.
  p.lib->fluid_player_set_playback_callback(p.player, PassEvent, &p);
  p.lib->fluid_player_set_tick_callback(p.player, NoteTick, &p);
  if (p.lib->fluid_player_add_mem(p.player, data, size) != FLUID_OK) {
    StopSong();
    return false;
  }
  // The count is the number of times to play: -1 repeats without end, 1 plays once.
  p.lib->fluid_player_set_loop(p.player, loop ? -1 : 1);
  if (start_tick > 0) p.lib->fluid_player_seek(p.player, start_tick);
  return p.lib->fluid_player_play(p.player) == FLUID_OK;
}

void FluidMusic::StopSong() {
  Parts& p = *parts_;
  if (!p.player) return;
  p.lib->fluid_player_stop(p.player);
  p.lib->delete_fluid_player(p.player);
  p.player = nullptr;
  // Channel -1 means all channels. Notes still held would otherwise sound on, since the deleted
  // player can no longer send their note-offs.
  p.lib->fluid_synth_all_sounds_off(p.synth, -1);
}

// A player that plays once keeps running after its last event; the song is
// over when its tick has passed that event.
bool FluidMusic::SongPlaying() const {
  const Parts& p = *parts_;
  if (!p.player || p.lib->fluid_player_get_status(p.player) != FLUID_PLAYER_PLAYING) return false;
  // With an end tick of 960, a song played once is still playing at tick 959 and over at 960. A
  // looping song ignores the end tick.
  return p.loop || SongTick() < p.end_tick;
}

int FluidMusic::SongTick() const {
  const Parts& p = *parts_;
  if (!p.player) return 0;
  return p.ticked ? p.lib->fluid_player_get_current_tick(p.player) : p.start_tick;
}

void FluidMusic::ControlChange(int channel, int control, int value) {
  parts_->lib->fluid_synth_cc(parts_->synth, channel, control, value);
}

void FluidMusic::Reset() { parts_->lib->fluid_synth_system_reset(parts_->synth); }

void FluidMusic::Render(int16_t* stereo, int frames) {
  // Both channels go to the same buffer, left from index 0 and right from index 1, in steps of 2:
  // frame 3 lands in stereo[6] and stereo[7]. The buffer must hold 2 * frames samples.
  parts_->lib->fluid_synth_write_s16(parts_->synth, frames, stereo, 0, 2, stereo, 1, 2);
}

}  // namespace qelm
