#include "support/vorbis_stream_writer.h"

#include <ogg/ogg.h>

#include <vector>

namespace qelm::test {

namespace {

// Packs fields least significant bit first, as Vorbis packets do.
class PacketBits {
 public:
  PacketBits& Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (at_ % 8 == 0) bytes_.push_back(0);
      if (value >> i & 1) bytes_.back() = static_cast<uint8_t>(bytes_.back() | 1u << (at_ % 8));
      ++at_;
    }
    return *this;
  }
  PacketBits& Text(const char* s) {
    for (; *s; ++s) Put(static_cast<uint8_t>(*s), 8);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t at_ = 0;
};

PacketBits Identification() {
  PacketBits b;
  b.Put(1, 8).Text("vorbis").Put(0, 32).Put(1, 8).Put(8000, 32);
  b.Put(0, 32).Put(0, 32).Put(0, 32);
  b.Put(8, 4).Put(8, 4).Put(1, 1);  // blocks of 256 samples, framing bit
  return b;
}

PacketBits Comments() {
  PacketBits b;
  b.Put(3, 8).Text("vorbis").Put(4, 32).Text("test").Put(0, 32).Put(1, 1);
  return b;
}

// A codebook whose entries all have 1-bit codes, with values of lookup type
// `lookup` (none for 0).
void Codebook(PacketBits& b, uint32_t dim, uint32_t entries, uint32_t lookup) {
  b.Put(0x564342, 24).Put(dim, 16).Put(entries, 24).Put(0, 1).Put(0, 1);
  for (uint32_t i = 0; i < entries; ++i) b.Put(0, 5);
  b.Put(lookup, 4);
  if (lookup == 0) return;
  // Minimum 0, delta 1.0 (mantissa 1, exponent 788), 4-bit values.
  b.Put(0, 32).Put(1 | 788u << 21, 32).Put(3, 4).Put(0, 1);
  uint32_t count = entries * dim;
  if (lookup == 1) {
    // The greatest r with r^dim <= entries (dimensions 2 at most here).
    count = dim == 1 ? entries : 0;
    if (dim == 2)
      while ((count + 1) * (count + 1) <= entries) ++count;
  }
  for (uint32_t i = 0; i < count; ++i) b.Put(i & 15, 4);
}

PacketBits Setup(const VorbisStreamOptions& o) {
  PacketBits b;
  b.Put(5, 8).Text("vorbis");
  b.Put(2 - 1, 8);
  Codebook(b, o.class_book_dim, o.class_book_entries, 0);
  Codebook(b, o.stage_book_dim, 2, o.stage_book_lookup);
  b.Put(0, 6).Put(0, 16);                                     // one time-domain slot
  b.Put(0, 6).Put(1, 16).Put(0, 5).Put(0, 2).Put(8, 4);       // floor 1: no partitions, range 256
  b.Put(0, 6).Put(o.residue_type, 16).Put(0, 24).Put(64, 24).Put(16 - 1, 24);
  b.Put(2 - 1, 6).Put(0, 8);                                  // two classes, classification book 0
  b.Put(0, 3).Put(0, 1).Put(1, 3).Put(0, 1);                  // class 1 has one stage
  b.Put(1, 8);                                                // its book
  b.Put(0, 6).Put(0, 16).Put(0, 1).Put(0, 1).Put(0, 2);       // mapping 0: one submap, no coupling
  b.Put(0, 8).Put(0, 8).Put(0, 8);                            // submap: floor 0, residue 0
  b.Put(0, 6).Put(0, 1).Put(0, 16).Put(0, 16).Put(0, 8);      // one mode: short blocks, mapping 0
  b.Put(1, 1);
  return b;
}

// An audio packet: the floor is in use (two points), the residue bits vary.
PacketBits Audio(int n) {
  PacketBits b;
  b.Put(0, 1).Put(1, 1).Put(static_cast<uint32_t>(40 + n), 8).Put(static_cast<uint32_t>(200 - n), 8);
  for (int i = 0; i < 12; ++i) b.Put(static_cast<uint32_t>(0x5A3C9 * (n + 1) >> i), 8);
  return b;
}

void AppendPages(std::string& out, ogg_stream_state& os, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  }
}

void PacketIn(ogg_stream_state& os, const PacketBits& bits, int64_t number, int64_t granule, bool first, bool last) {
  std::vector<uint8_t> bytes = bits.bytes();
  ogg_packet p{};
  p.packet = bytes.data();
  p.bytes = static_cast<long>(bytes.size());
  p.b_o_s = first;
  p.e_o_s = last;
  p.granulepos = granule;
  p.packetno = number;
  ogg_stream_packetin(&os, &p);
}

}  // namespace

std::string VorbisStream(const VorbisStreamOptions& o) {
  ogg_stream_state os;
  ogg_stream_init(&os, 0x7E57);
  std::string out;
  PacketIn(os, Identification(), 0, 0, true, false);
  AppendPages(out, os, true);
  PacketIn(os, Comments(), 1, 0, false, false);
  PacketIn(os, Setup(o), 2, 0, false, false);
  AppendPages(out, os, true);
  for (int n = 0; n < o.audio_packets; ++n)
    PacketIn(os, Audio(n), 3 + n, int64_t{128} * n, false, n + 1 == o.audio_packets);
  AppendPages(out, os, true);
  ogg_stream_clear(&os);
  return out;
}

}  // namespace qelm::test
