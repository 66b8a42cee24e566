// The volume tool: which messages it rewrites and what a master-volume
// change sends to each channel.
#include <gtest/gtest.h>

#include "media/midi_volume_tool.h"

namespace qelm {
namespace {

TEST(MidiVolumeToolTest, RewritesOnlyChannelVolumeControllers) {
  const struct {
    uint32_t volume;
    int status, channel, data1, data2, expected;
  } cases[] = {
      {100, 0xB0, 0, 7, 127, 127}, {50, 0xB0, 0, 7, 127, 63},  {50, 0xB0, 9, 7, 100, 50},
      {0, 0xB0, 3, 7, 100, 0},     {33, 0xB0, 15, 7, 99, 32},  {50, 0xB0, 0, 10, 100, 100},  // pan stays
      {50, 0xB0, 0, 11, 100, 100}, {50, 0x90, 0, 7, 100, 100}, {50, 0xC0, 0, 7, 100, 100},
      {50, 0xB0, 20, 7, 100, 50},  // a higher channel is scaled too
  };
  for (const auto& c : cases) {
    MidiVolumeTool tool;
    tool.SetMasterVolume(c.volume, false);
    int value = c.data2;
    tool.ProcessMessage(c.status, c.channel, c.data1, value);
    EXPECT_EQ(value, c.expected) << c.volume << " " << c.status << " " << c.channel << " " << c.data1;
  }
}

TEST(MidiVolumeToolTest, MasterVolumeSendsTheRememberedValuesScaled) {
  MidiVolumeTool tool;
  EXPECT_EQ(tool.Volume(), 100);
  for (int v : tool.TakeQueued()) EXPECT_EQ(v, -1);  // nothing sent yet
  int value = 100;
  tool.ProcessMessage(0xB0, 2, 7, value);  // the song sets channel 2 to 100
  value = 90;
  tool.ProcessMessage(0xB0, 20, 7, value);  // beyond the table: not remembered
  tool.SetMasterVolume(50, true);
  const auto sent = tool.TakeQueued();
  for (int ch = 0; ch < kMidiToolChannels; ++ch) EXPECT_EQ(sent[static_cast<size_t>(ch)], ch == 2 ? 50 : 63) << ch;
  for (int v : tool.TakeQueued()) EXPECT_EQ(v, -1);  // taken once
  // Later volume messages of the song are scaled by the new volume.
  value = 80;
  tool.ProcessMessage(0xB0, 2, 7, value);
  EXPECT_EQ(value, 40);
  // Above 100 (taken unsigned) does nothing.
  tool.SetMasterVolume(101, true);
  tool.SetMasterVolume(static_cast<uint32_t>(-5), true);
  EXPECT_EQ(tool.Volume(), 50);
  for (int v : tool.TakeQueued()) EXPECT_EQ(v, -1);
}

}  // namespace
}  // namespace qelm
