// Builds small Ogg Vorbis streams bit by bit for the tests of the Vorbis
// screen and as fuzz seeds: one channel, short blocks only, one floor of
// type 1 without partitions, one residue with a classification book and one
// stage book, a few audio packets. The options make the damaged variants.
#pragma once

#include <cstdint>
#include <string>

namespace qelm::test {

struct VorbisStreamOptions {
  uint32_t residue_type = 2;       // 0, 1 or 2
  uint32_t class_book_dim = 1;     // dimensions of book 0, the classification book
  uint32_t class_book_entries = 2; // entries of book 0, every code 1 bit long
  uint32_t stage_book_dim = 1;     // dimensions of book 1, the residue's stage book
  uint32_t stage_book_lookup = 1;  // its lookup type: 1 or 2
  int audio_packets = 12;
};

// The whole file: the three header packets and the audio packets in pages.
std::string VorbisStream(const VorbisStreamOptions& options = {});

}  // namespace qelm::test
