// The MIDI volume tool: every channel-volume controller (control change 7)
// of the song passes through it on the synthesiser's thread and is scaled by
// the master volume; the last value the song set is remembered per channel,
// so that a change of the master volume can be applied to all channels at
// once. One lock guards the volume, the factor and the remembered values; the
// song's thread and the window thread both take it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace qelm {

inline constexpr int kMidiToolChannels = 16;

class MidiVolumeTool {
 public:
  MidiVolumeTool();

  // One channel message (status with the channel bits clear): a control
  // change of controller 7 gets data2 := factor x volume x data2 / 10000 and
  // remembers the song's own value (channels 0..15; higher channels are
  // scaled but not remembered).
  void ProcessMessage(int status, int channel, int data1, int& data2);

  // Volume 0..100 (anything above 100, taken unsigned, does nothing). With
  // `send`, queues one channel-volume message per channel 0..15 with the
  // remembered value scaled by the new volume.
  void SetMasterVolume(uint32_t volume, bool send);
  int32_t Volume() const;

  // The queued channel-volume values, -1 where none is queued; clears the
  // queue.
  std::array<int, kMidiToolChannels> TakeQueued();

 private:
  mutable std::mutex lock_;
  int32_t volume_ = 100;
  int32_t factor_ = 100;
  std::array<uint8_t, kMidiToolChannels> last_volume_;
  std::array<int, kMidiToolChannels> queued_;
};

}  // namespace qelm
