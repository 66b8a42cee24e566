/*
 * Scales channel volumes by the master volume, both as the song's messages pass and, through a
 * queue that TakeQueued empties, when the master changes.
 */
#include "media/midi_volume_tool.h"

namespace qelm {

namespace {
constexpr int kControlChange = 0xB0;
constexpr int kChannelVolume = 7;
}  // namespace

MidiVolumeTool::MidiVolumeTool() {
  last_volume_.fill(127);
  // Zero is a real volume, so -1 marks an empty entry.
  queued_.fill(-1);
}

void MidiVolumeTool::ProcessMessage(int status, int channel, int data1, int& data2) {
  if (status != kControlChange || data1 != kChannelVolume) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Stored before scaling, so repeated master changes do not compound: at volume 50, 127 is stored
  // and 63 passed on.
  if (channel >= 0 && channel < kMidiToolChannels) last_volume_[static_cast<size_t>(channel)] = static_cast<uint8_t>(data2);
  data2 = factor_ * volume_ * data2 / 10000;
}

void MidiVolumeTool::SetMasterVolume(uint32_t volume, bool send) {
  if (volume > 100) return;
  std::lock_guard<std::mutex> hold(lock_);
  volume_ = static_cast<int32_t>(volume);
  if (!send) return;
  for (size_t i = 0; i < kMidiToolChannels; ++i) queued_[i] = last_volume_[i] * volume_ * factor_ / 10000;
}

int32_t MidiVolumeTool::Volume() const {
  std::lock_guard<std::mutex> hold(lock_);
  return volume_;
}

std::array<int, kMidiToolChannels> MidiVolumeTool::TakeQueued() {
  std::lock_guard<std::mutex> hold(lock_);
  std::array<int, kMidiToolChannels> out = queued_;
  queued_.fill(-1);
  return out;
}

}  // namespace qelm
