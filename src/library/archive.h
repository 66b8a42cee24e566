// Packed archives: a file named after a directory with the extension ".bin"
// that holds the directory's files as members. Little-endian layout:
//
//   0         8        magic "WOJ-ARC2"
//   8         4        seed word of the index scrambler
//   12        4        entry count N, scrambled
//   16        4        name-block size S, scrambled
//   20        12 x N   index, scrambled: per entry the name offset (into the
//                      name block), the data offset (from the start of the
//                      archive) and the data size
//   20 + 12N  S        name block: zero-terminated member names
//   ...                member data, where the index says
//
// The entries are sorted by CompareMemberNames, which the lookup's binary
// search depends on. The runtime only reads archives; the tests and the
// benchmarks write them with the same scrambler.
#pragma once

#include <cstdint>
#include <string_view>

namespace qelm {

inline constexpr char kArchiveMagic[8] = {'W', 'O', 'J', '-', 'A', 'R', 'C', '2'};
inline constexpr uint32_t kArchiveHeaderSize = 20;
inline constexpr uint32_t kArchiveEntrySize = 12;

// The generator whose states scramble the header and the index. The first
// state XORs the entry count, the second the name-block size, and each
// following one the next 32-bit word of the index, in order.
class ArchiveScrambler {
 public:
  // Mixed into the seed word to give the starting state.
  static constexpr uint32_t kSeedMix = 0x3A6B1C5Du;
  // Added at every step.
  static constexpr uint32_t kStepAdd = 0x9E3779B9u;
  // The multiplier of the step (odd, so no state is lost).
  static constexpr uint32_t kStepMul = 0x2C1B3C6Du;

  explicit ArchiveScrambler(uint32_t seed) : state_(seed ^ kSeedMix) {}
  // One step: an xorshift of the state, then a multiply and an add.
  uint32_t Next() {
    uint32_t s = state_;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state_ = s * kStepMul + kStepAdd;
    return state_;
  }

 private:
  uint32_t state_;
};

// The order of member names: bytes compared unsigned after folding the
// single-byte letters to lower case; the second byte of a double-byte
// character is never folded. <0, 0 or >0.
int CompareMemberNames(std::string_view a, std::string_view b);

struct ArchiveMember {
  uint32_t offset;  // absolute offset of the data in the archive
  uint32_t size;
};

enum class ArchiveLookup {
  kFound,
  kNotFound,
  kUnreadable,  // short read, bad magic, or an index that does not fit the file
  kBadOffset,   // the member's data lies beyond the end of the archive
  kNoMemory,
};

// Reads the header, index and name block of the archive open on `fd`
// (`file_size` bytes long) and looks the member up by binary search. A
// member name written with "/" where the archive has "\" (or the other way
// round) is found too.
ArchiveLookup FindArchiveMember(int fd, uint64_t file_size, std::string_view member, ArchiveMember* out);

}  // namespace qelm
