#include "media/vorbis_setup_check.h"

#include <ogg/ogg.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace qelm {

namespace {

// Reads the setup header's fields: bits least significant first, as the
// Vorbis bitstream packs them. Reading past the end sets `ended`.
class SetupBits {
 public:
  SetupBits(const uint8_t* data, size_t size) : data_(data), bits_(uint64_t{size} * 8) {}
  uint32_t Read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (at_ >= bits_) {
        ended_ = true;
        return 0;
      }
      v |= uint32_t{(data_[at_ >> 3] >> (at_ & 7)) & 1u} << i;
      ++at_;
    }
    return v;
  }
  void Skip(uint64_t n) {
    if (n > bits_ - at_) {
      at_ = bits_;
      ended_ = true;
    } else {
      at_ += n;
    }
  }
  bool ended() const { return ended_; }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t at_ = 0;
  bool ended_ = false;
};

int BitsFor(uint32_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// The greatest r with r^dim <= entries: the value count of a lookup-1 book.
uint64_t Lookup1Values(uint32_t entries, uint32_t dim) {
  if (dim == 0 || entries == 0) return 0;
  if (dim == 1) return entries;
  uint64_t r = 1;
  for (;;) {
    uint64_t power = 1;
    for (uint32_t i = 0; i < dim && power <= entries; ++i) power *= r + 1;
    if (power > entries) return r;
    ++r;
  }
}

// One codebook; returns its dimensions, false when the layout breaks.
// `usable` turns false for a book with values of lookup type 1 and zero
// dimensions: the decoder's search for its value count never ends.
bool SkipCodebook(SetupBits& in, uint32_t& dim, bool& usable) {
  if (in.Read(24) != 0x564342) return false;
  dim = in.Read(16);
  const uint32_t entries = in.Read(24);
  if (in.Read(1)) {
    uint32_t done = 0;
    in.Read(5);
    while (done < entries && !in.ended()) {
      const uint32_t run = in.Read(BitsFor(entries - done));
      if (run > entries - done) return false;
      done += run;
    }
  } else {
    const bool sparse = in.Read(1);
    for (uint32_t i = 0; i < entries && !in.ended(); ++i)
      if (!sparse || in.Read(1)) in.Read(5);
  }
  const uint32_t lookup = in.Read(4);
  if (lookup == 0) return !in.ended();
  if (lookup > 2) return false;
  if (lookup == 1 && dim == 0) usable = false;
  in.Skip(64);
  const uint32_t value_bits = in.Read(4) + 1;
  in.Read(1);
  const uint64_t values = lookup == 1 ? Lookup1Values(entries, dim) : uint64_t{entries} * dim;
  in.Skip(values * value_bits);
  return !in.ended();
}

// True when the book exists and has no dimensions.
bool Dimensionless(uint32_t book, const std::vector<uint32_t>& book_dims) {
  return book < book_dims.size() && book_dims[book] == 0;
}

// One floor; `usable` turns false when a type-0 floor names a book of zero
// dimensions (its curve is read in steps of the book's dimensions). False
// when the layout breaks.
bool SkipFloor(SetupBits& in, const std::vector<uint32_t>& book_dims, bool& usable) {
  const uint32_t type = in.Read(16);
  if (type == 0) {
    in.Skip(8 + 16 + 16 + 6 + 8);
    const uint32_t books = in.Read(4) + 1;
    for (uint32_t i = 0; i < books; ++i)
      if (Dimensionless(in.Read(8), book_dims) && !in.ended()) usable = false;
    return !in.ended();
  }
  if (type != 1) return false;
  const uint32_t partitions = in.Read(5);
  std::vector<uint32_t> classes(partitions);
  uint32_t class_count = 0;
  for (uint32_t& c : classes) {
    c = in.Read(4);
    if (c + 1 > class_count) class_count = c + 1;
  }
  std::vector<uint32_t> dimensions(class_count);
  for (uint32_t& d : dimensions) {
    d = in.Read(3) + 1;
    const uint32_t subclasses = in.Read(2);
    if (subclasses) in.Read(8);
    in.Skip(uint64_t{8} << subclasses);
  }
  in.Read(2);
  const uint32_t range_bits = in.Read(4);
  for (uint32_t c : classes) in.Skip(uint64_t{dimensions[c]} * range_bits);
  return !in.ended();
}

// One residue; false when its classification book or a stage book has zero
// dimensions (the decoder divides by both).
bool ResidueDecodable(SetupBits& in, const std::vector<uint32_t>& book_dims) {
  if (in.Read(16) > 2) return true;
  in.Skip(24 + 24 + 24);
  const uint32_t classifications = in.Read(6) + 1;
  if (Dimensionless(in.Read(8), book_dims) && !in.ended()) return false;
  std::vector<uint32_t> cascades(classifications);
  for (uint32_t& cascade : cascades) {
    cascade = in.Read(3);
    if (in.Read(1)) cascade |= in.Read(5) << 3;
  }
  for (uint32_t cascade : cascades) {
    for (int stage = 0; stage < 8; ++stage) {
      if (!(cascade >> stage & 1)) continue;
      const uint32_t book = in.Read(8);
      if (in.ended()) return true;
      if (Dimensionless(book, book_dims)) return false;
    }
  }
  return true;
}

// Takes every packet of every logical stream in Ogg data and screens each
// one that is a Vorbis setup header, wherever it stands: the file reader's
// search for headers (chains, repeated first pages) need not be followed.
class SetupScreen {
 public:
  SetupScreen() { ogg_sync_init(&sync_); }
  ~SetupScreen() {
    for (auto& [serial, stream] : streams_) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync_);
  }
  SetupScreen(const SetupScreen&) = delete;
  SetupScreen& operator=(const SetupScreen&) = delete;

  void Feed(const uint8_t* data, size_t size) {
    while (size > 0 && decodable_) {
      const size_t n = size < 65536 ? size : 65536;
      char* room = ogg_sync_buffer(&sync_, static_cast<long>(n));
      if (!room) return;
      std::memcpy(room, data, n);
      ogg_sync_wrote(&sync_, static_cast<long>(n));
      data += n;
      size -= n;
      TakePages();
    }
  }
  bool decodable() const { return decodable_; }

 private:
  void TakePages() {
    ogg_page page;
    // A negative result reports skipped bytes: the pages after them count.
    for (int got; decodable_ && (got = ogg_sync_pageout(&sync_, &page)) != 0;) {
      if (got < 0) continue;
      ogg_stream_state& stream = StreamOf(ogg_page_serialno(&page));
      if (ogg_stream_pagein(&stream, &page) == 0) TakePackets(stream);
    }
  }

  ogg_stream_state& StreamOf(int serial) {
    auto it = streams_.find(serial);
    if (it != streams_.end()) return it->second;
    ogg_stream_state& stream = streams_[serial];
    ogg_stream_init(&stream, serial);
    return stream;
  }

  void TakePackets(ogg_stream_state& stream) {
    ogg_packet packet;
    // A negative result reports a gap between packets.
    for (int got; decodable_ && (got = ogg_stream_packetout(&stream, &packet)) != 0;) {
      if (got < 0) continue;
      const auto* bytes = static_cast<const uint8_t*>(packet.packet);
      const size_t size = static_cast<size_t>(packet.bytes);
      if (size >= 7 && bytes[0] == 5 && std::memcmp(bytes + 1, "vorbis", 6) == 0)
        decodable_ = VorbisSetupDecodable(bytes, size);
    }
  }

  ogg_sync_state sync_;
  std::map<int, ogg_stream_state> streams_;
  bool decodable_ = true;
};

}  // namespace

bool VorbisSetupDecodable(const uint8_t* packet, size_t size) {
  if (size < 7) return true;
  SetupBits in(packet + 7, size - 7);
  std::vector<uint32_t> book_dims(in.Read(8) + 1);
  bool usable = true;
  for (uint32_t& dim : book_dims)
    if (!SkipCodebook(in, dim, usable)) return usable;
  if (!usable) return false;
  const uint32_t times = in.Read(6) + 1;
  in.Skip(uint64_t{times} * 16);
  const uint32_t floors = in.Read(6) + 1;
  for (uint32_t i = 0; i < floors; ++i)
    if (!SkipFloor(in, book_dims, usable)) return usable;
  if (!usable) return false;
  const uint32_t residues = in.Read(6) + 1;
  for (uint32_t i = 0; i < residues && !in.ended(); ++i)
    if (!ResidueDecodable(in, book_dims)) return false;
  return true;
}

bool VorbisImageDecodable(const uint8_t* data, size_t size) {
  SetupScreen screen;
  screen.Feed(data, size);
  return screen.decodable();
}

bool VorbisDecoderStarts(OggVorbis_File& file) {
  for (int link = 0; link < file.links; ++link) {
    vorbis_info* info = ov_info(&file, link);
    if (!info) return false;
    vorbis_dsp_state dsp;
    if (vorbis_synthesis_init(&dsp, info) != 0) return false;
    vorbis_dsp_clear(&dsp);
  }
  return true;
}

bool VorbisFileDecodable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  SetupScreen screen;
  std::vector<uint8_t> block(65536);
  size_t n;
  while (screen.decodable() && (n = std::fread(block.data(), 1, block.size(), f)) > 0) screen.Feed(block.data(), n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return screen.decodable() && !failed;
}

}  // namespace qelm
