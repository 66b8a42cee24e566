/*
 * Computes 16-bit and 32-bit checksums over a range of script memory, one byte at a time through a
 * table of 256 remainders. Each built-in validates its range, runs the shared template with its
 * own polynomial and an all-ones start, and inverts the result.
 */
#include <array>

#include "library/general_families.h"

namespace qelm {

namespace {

// A most-significant-bit-first CRC table of `Bits` bits for `poly`.
template <class Word, int Bits>
std::array<Word, 256> CrcTable(Word poly) {
  constexpr Word kTop = Word{1} << (Bits - 1);
  std::array<Word, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    // The byte starts in the top bits and is shifted out over eight steps. For 16 bits and
    // polynomial 0x1021, entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the
    // eighth gives 0x1021.
    Word crc = static_cast<Word>(i << (Bits - 8));
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<Word>((crc & kTop) ? (crc << 1) ^ poly : crc << 1);
    table[i] = crc;
  }
  return table;
}

template <class Word, int Bits>
Word Crc(const uint8_t* data, int32_t length, Word poly, Word init) {
  const std::array<Word, 256> table = CrcTable<Word, Bits>(poly);
  Word crc = init;
  for (int32_t i = 0; i < length; ++i)
    crc = static_cast<Word>((crc << 8) ^ table[((crc >> (Bits - 8)) ^ data[i]) & 0xFF]);
  return crc;
}

// The bytes of (address, length); length 0 or less is no bytes. False for a
// range outside script memory.
bool CrcInput(const BuiltinArgs& a, const uint8_t*& data, int32_t& length) {
  length = a.I(1) < 0 ? 0 : a.I(1);
  data = Mem().Span(a.U(0), static_cast<uint64_t>(length));
  // Zero length is accepted even with a null pointer, since no byte is then read.
  return length == 0 || data != nullptr;
}

uint32_t Crc16(const BuiltinArgs& a) {
  const uint8_t* data;
  int32_t length;
  if (!CrcInput(a, data, length)) return 0;
  const uint16_t crc = Crc<uint16_t, 16>(data, length, 0x1021, 0xFFFF);
  // Only the low half is inverted, and the high half is always ones: no bytes give 0xFFFF0000,
  // while an invalid range gives 0.
  return 0xFFFF0000u | (crc ^ 0xFFFFu);
}

uint32_t Crc32(const BuiltinArgs& a) {
  const uint8_t* data;
  int32_t length;
  if (!CrcInput(a, data, length)) return 0;
  return ~Crc<uint32_t, 32>(data, length, 0x04C11DB7u, 0xFFFFFFFFu);
}

}  // namespace

void InstallCrcBuiltins() { SetHandlersByName({{"crc16", Crc16}, {"crc32", Crc32}}); }

}  // namespace qelm
