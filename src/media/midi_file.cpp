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

// What a track tells beyond its events' validity: where the events that the
// synthesiser's player keeps end, and whether the player reads them at all.
struct TrackFacts {
  int64_t end_tick = 0;       // the last event of the track
  int64_t kept_end_tick = 0;  // the last event the player keeps as an event
  bool synth_reads = true;
};

// The length a meta event of this type must have for the player, or -1 when
// any length is taken.
int RequiredMetaLength(uint8_t type) {
  switch (type) {
    case 0x2F: return 0;  // end of track
    case 0x51: return 3;  // tempo
    case 0x54: return 5;  // SMPTE offset
    case 0x58: return 4;  // time signature
    case 0x59: return 2;  // key signature
    default: return -1;
  }
}

// Meta events the player keeps as events of its track (text, lyric, end of
// track, tempo); the others it reads and drops.
bool PlayerKeepsMeta(uint8_t type) { return type == 0x01 || type == 0x05 || type == 0x2F || type == 0x51; }

// Reads one event after its delta time; records tempo changes.
bool ReadEvent(TrackReader& r, uint8_t& running, bool& after_meta, int64_t tick, std::vector<TempoChange>& tempos,
               TrackFacts& facts, bool& end) {
  uint8_t b;
  if (!r.Byte(b)) return false;
  bool kept = true;
  if (b == 0xFF) {
    uint8_t type;
    uint32_t length;
    if (!r.Byte(type) || !r.VarLen(length)) return false;
    const uint8_t* body = r.Here();
    if (!r.Skip(length)) return false;
    if (type == 0x51 && length == 3) tempos.push_back({tick, int64_t{body[0]} << 16 | body[1] << 8 | body[2]});
    if (type == 0x2F) end = true;
    const int required = RequiredMetaLength(type);
    if (required >= 0 && length != static_cast<uint32_t>(required)) facts.synth_reads = false;
    kept = PlayerKeepsMeta(type);
    after_meta = true;
  } else if (b == 0xF0 || b == 0xF7) {
    uint32_t length;
    running = 0;
    if (!r.VarLen(length) || !r.Skip(length)) return false;
    if (b == 0xF7) facts.synth_reads = false;
    kept = length > 0;
    after_meta = false;
  } else if (b >= 0xF0) {
    return false;  // no system messages inside a file
  } else {
    int data = 0;
    if (b & 0x80) {
      running = b;
    } else {
      if (!running) return false;
      if (after_meta) facts.synth_reads = false;
      data = 1;  // the byte just read was the first data byte
    }
    for (int i = data; i < ChannelDataBytes(running); ++i) {
      uint8_t d;
      if (!r.Byte(d) || (d & 0x80)) return false;
    }
    after_meta = false;
  }
  if (kept) facts.kept_end_tick = tick;
  return true;
}

bool ReadTrack(const uint8_t* p, size_t n, std::vector<TempoChange>& tempos, TrackFacts& facts) {
  TrackReader r(p, n);
  int64_t tick = 0;
  uint8_t running = 0;
  bool after_meta = false;
  bool end = false;
  while (!r.AtEnd() && !end) {
    uint32_t delta;
    if (!r.VarLen(delta)) return false;
    tick += delta;
    if (!ReadEvent(r, running, after_meta, tick, tempos, facts, end)) return false;
  }
  facts.end_tick = tick;
  return true;
}

bool IsAscii(const uint8_t* id) { return id[0] < 0x80 && id[1] < 0x80 && id[2] < 0x80 && id[3] < 0x80; }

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
  // The player reads the tracks right after a 6-byte header and stops at a
  // chunk name that is not ASCII.
  bool synth_reads = header == 6;
  int64_t kept_end_tick = 0;
  size_t at = 8 + size_t{header};
  for (int found = 0; found < out.tracks;) {
    if (size - at < 8) return false;
    const uint32_t length = Big32(data + at + 4);
    if (length > size - at - 8) return false;
    if (!IsAscii(data + at)) synth_reads = false;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      TrackFacts track;
      if (!ReadTrack(data + at + 8, length, tempos, track)) return false;
      out.end_tick = std::max(out.end_tick, track.end_tick);
      kept_end_tick = std::max(kept_end_tick, track.kept_end_tick);
      synth_reads = synth_reads && track.synth_reads;
      ++found;
    }
    at += 8 + size_t{length};
  }
  if (out.end_tick > INT32_MAX) return false;
  out.length_100ns = TicksTo100ns(tempos, out.end_tick, out.division);
  out.repeatable = synth_reads && kept_end_tick > 0;
  return true;
}

}  // namespace qelm
