#include "platform/fluid_synth.h"

#include <fluidsynth.h>

#include <atomic>

namespace qelm {

struct FluidMusic::Parts {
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

void QuietLog(int, const char*, void*) {}

void SilenceLibraryLog() {
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, QuietLog, nullptr);
}

int PassEvent(void* data, fluid_midi_event_t* event) {
  auto* parts = static_cast<FluidMusic::Parts*>(data);
  const int type = fluid_midi_event_get_type(event);
  if (parts->filter && type >= 0x80 && type < 0xF0 && type != 0xE0) {
    int value = fluid_midi_event_get_value(event);
    const int original = value;
    parts->filter(parts->filter_user, type, fluid_midi_event_get_channel(event), fluid_midi_event_get_control(event),
                  value);
    if (value != original) fluid_midi_event_set_value(event, value);
  }
  return fluid_synth_handle_midi_event(parts->synth, event);
}

int NoteTick(void* data, int) {
  static_cast<FluidMusic::Parts*>(data)->ticked = true;
  return FLUID_OK;
}

}  // namespace

std::unique_ptr<FluidMusic> FluidMusic::Create(int rate) {
  SilenceLibraryLog();
  std::unique_ptr<FluidMusic> music(new FluidMusic);
  music->parts_ = std::make_unique<Parts>();
  Parts& p = *music->parts_;
  p.settings = new_fluid_settings();
  if (!p.settings) return nullptr;
  fluid_settings_setnum(p.settings, "synth.sample-rate", rate);
  fluid_settings_setstr(p.settings, "player.timing-source", "sample");
  // A resume must keep the channels' state; the player resets nothing.
  fluid_settings_setint(p.settings, "player.reset-synth", 0);
  p.synth = new_fluid_synth(p.settings);
  if (!p.synth) return nullptr;
  return music;
}

FluidMusic::~FluidMusic() {
  if (!parts_) return;
  StopSong();
  if (parts_->synth) delete_fluid_synth(parts_->synth);
  if (parts_->settings) delete_fluid_settings(parts_->settings);
}

bool FluidMusic::LoadSoundFont(const char* path) { return fluid_synth_sfload(parts_->synth, path, 1) != FLUID_FAILED; }

void FluidMusic::SetEventFilter(MidiEventFilter filter, void* user) {
  parts_->filter = filter;
  parts_->filter_user = user;
}

bool FluidMusic::StartSong(const uint8_t* data, size_t size, int start_tick, int end_tick, bool loop) {
  StopSong();
  Parts& p = *parts_;
  p.player = new_fluid_player(p.synth);
  if (!p.player) return false;
  p.start_tick = start_tick;
  p.end_tick = end_tick;
  p.loop = loop;
  p.ticked = false;
  fluid_player_set_playback_callback(p.player, PassEvent, &p);
  fluid_player_set_tick_callback(p.player, NoteTick, &p);
  if (fluid_player_add_mem(p.player, data, size) != FLUID_OK) {
    StopSong();
    return false;
  }
  fluid_player_set_loop(p.player, loop ? -1 : 1);
  if (start_tick > 0) fluid_player_seek(p.player, start_tick);
  return fluid_player_play(p.player) == FLUID_OK;
}

void FluidMusic::StopSong() {
  Parts& p = *parts_;
  if (!p.player) return;
  fluid_player_stop(p.player);
  delete_fluid_player(p.player);
  p.player = nullptr;
  fluid_synth_all_sounds_off(p.synth, -1);
}

// A player that plays once keeps running after its last event; the song is
// over when its tick has passed that event.
bool FluidMusic::SongPlaying() const {
  const Parts& p = *parts_;
  if (!p.player || fluid_player_get_status(p.player) != FLUID_PLAYER_PLAYING) return false;
  return p.loop || SongTick() < p.end_tick;
}

int FluidMusic::SongTick() const {
  const Parts& p = *parts_;
  if (!p.player) return 0;
  return p.ticked ? fluid_player_get_current_tick(p.player) : p.start_tick;
}

void FluidMusic::ControlChange(int channel, int control, int value) {
  fluid_synth_cc(parts_->synth, channel, control, value);
}

void FluidMusic::Reset() { fluid_synth_system_reset(parts_->synth); }

void FluidMusic::Render(int16_t* stereo, int frames) {
  fluid_synth_write_s16(parts_->synth, frames, stereo, 0, 2, stereo, 1, 2);
}

}  // namespace qelm
