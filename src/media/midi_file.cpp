#include "media/midi_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qelm {

namespace {

struct TempoChange {
  int64_t tick;
  int64_t us_per_quarter;
};

uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// One track's bytes, read from the front.
class TrackReader {
 public:
  TrackReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool AtEnd() const { return at_ >= n_; }
  bool Byte(uint8_t& b) {
    if (at_ >= n_) return false;
    b = p_[at_++];
    return true;
  }
  bool VarLen(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Skip(uint32_t count) {
    if (count > n_ - at_) return false;
    at_ += count;
    return true;
  }
  const uint8_t* Here() const { return p_ + at_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

int ChannelDataBytes(uint8_t status) {
  const uint8_t type = status & 0xF0;
  return type == 0xC0 || type == 0xD0 ? 1 : 2;
}

// Reads one event after its delta time; records tempo changes.
bool ReadEvent(TrackReader& r, uint8_t& running, int64_t tick, std::vector<TempoChange>& tempos, bool& end) {
  uint8_t b;
  if (!r.Byte(b)) return false;
  if (b == 0xFF) {
    uint8_t type;
    uint32_t length;
    if (!r.Byte(type) || !r.VarLen(length)) return false;
    const uint8_t* body = r.Here();
    if (!r.Skip(length)) return false;
    if (type == 0x51 && length == 3) tempos.push_back({tick, int64_t{body[0]} << 16 | body[1] << 8 | body[2]});
    if (type == 0x2F) end = true;
    return true;
  }
  if (b == 0xF0 || b == 0xF7) {
    uint32_t length;
    running = 0;
    return r.VarLen(length) && r.Skip(length);
  }
  if (b >= 0xF0) return false;  // no system messages inside a file
  int data = 0;
  if (b & 0x80) {
    running = b;
  } else {
    if (!running) return false;
    data = 1;  // the byte just read was the first data byte
  }
  for (int i = data; i < ChannelDataBytes(running); ++i) {
    uint8_t d;
    if (!r.Byte(d) || (d & 0x80)) return false;
  }
  return true;
}

bool ReadTrack(const uint8_t* p, size_t n, std::vector<TempoChange>& tempos, int64_t& end_tick) {
  TrackReader r(p, n);
  int64_t tick = 0;
  uint8_t running = 0;
  bool end = false;
  while (!r.AtEnd() && !end) {
    uint32_t delta;
    if (!r.VarLen(delta)) return false;
    tick += delta;
    if (!ReadEvent(r, running, tick, tempos, end)) return false;
  }
  end_tick = tick;
  return true;
}

int64_t TicksTo100ns(std::vector<TempoChange> tempos, int64_t end_tick, int division) {
  std::stable_sort(tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  int64_t at = 0, us_per_quarter = 500000;
  long double total = 0;  // in microseconds x division
  for (const TempoChange& t : tempos) {
    if (t.tick >= end_tick) break;
    total += static_cast<long double>(t.tick - at) * us_per_quarter;
    at = t.tick;
    us_per_quarter = t.us_per_quarter;
  }
  total += static_cast<long double>(end_tick - at) * us_per_quarter;
  return static_cast<int64_t>(total * 10 / division);
}

}  // namespace

bool ReadMidiFile(const uint8_t* data, size_t size, MidiFileFacts& out) {
  out = {};
  if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
  const uint32_t header = Big32(data + 4);
  if (header < 6 || header > size - 8) return false;
  out.format = Big16(data + 8);
  out.tracks = Big16(data + 10);
  out.division = Big16(data + 12);
  if (out.format > 2 || out.tracks < 1 || out.tracks > kMaxMidiTracks) return false;
  if (out.division == 0 || (out.division & 0x8000)) return false;
  std::vector<TempoChange> tempos;
  size_t at = 8 + size_t{header};
  for (int found = 0; found < out.tracks;) {
    if (size - at < 8) return false;
    const uint32_t length = Big32(data + at + 4);
    if (length > size - at - 8) return false;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      int64_t end_tick = 0;
      if (!ReadTrack(data + at + 8, length, tempos, end_tick)) return false;
      out.end_tick = std::max(out.end_tick, end_tick);
      ++found;
    }
    at += 8 + size_t{length};
  }
  if (out.end_tick > INT32_MAX) return false;
  out.length_100ns = TicksTo100ns(tempos, out.end_tick, out.division);
  return true;
}

}  // namespace qelm
