/*
 * Assembles a one-track MIDI file as a byte string. Events are appended to the track in calling
 * order, each with its delay since the previous one, and Bytes adds the headers and the end event
 * around them.
 */
#include "support/midi_song_writer.h"

namespace qelm::test {

namespace {
// Writes seven bits per byte, highest group first, with the top bit set on all but the last. The
// groups are collected in reverse: 200 gives 48 then 81 (hex) and is written as 81 48. Five bytes
// cover 32 bits.
void VarLen(std::string& out, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n) out += bytes[--n];
}
void Big(std::string& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}
}  // namespace

MidiSongWriter& MidiSongWriter::Event(uint32_t delta, std::vector<uint8_t> bytes) {
  VarLen(track_, delta);
  track_.append(bytes.begin(), bytes.end());
  return *this;
}

MidiSongWriter& MidiSongWriter::Tempo(uint32_t delta, uint32_t us) {
  return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                       static_cast<uint8_t>(us)});
}

MidiSongWriter& MidiSongWriter::Note(uint32_t delta, uint8_t channel, uint8_t key, uint32_t length) {
  Event(delta, {static_cast<uint8_t>(0x90 | channel), key, 100});
  return Event(length, {static_cast<uint8_t>(0x80 | channel), key, 0});
}

std::string MidiSongWriter::Bytes(uint32_t tail) const {
  // Works on a copy, so the writer can take more events afterwards.
  std::string track = track_;
  VarLen(track, tail);
  // The explicit length keeps the final zero byte, which would otherwise end the string.
  track += std::string("\xFF\x2F\x00", 3);
  std::string out = "MThd";
  Big(out, 6, 4);
  Big(out, 0, 2);
  Big(out, 1, 2);
  Big(out, division_, 2);
  out += "MTrk";
  Big(out, static_cast<uint32_t>(track.size()), 4);
  return out + track;
}

std::string SteadySong(int seconds) {
  // For 3 seconds this gives 576 ticks, or 6 quarters of 96 ticks at half a second each.
  const uint32_t ticks = static_cast<uint32_t>(seconds) * 192;  // 2 quarters a second
  MidiSongWriter song;
  song.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(0, {0xB0, 7, 100});
  song.Event(0, {0x90, 60, 100}).Event(0, {0x90, 64, 100}).Event(0, {0x90, 67, 100});
  song.Event(ticks, {0x80, 60, 0}).Event(0, {0x80, 64, 0}).Event(0, {0x80, 67, 0});
  return song.Bytes();
}

}  // namespace qelm::test
