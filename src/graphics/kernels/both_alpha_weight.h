// AlphaOverTable by arithmetic, for the AVX-512 spans that weigh a pixel
// by both alpha bytes without reading the table, and the table by source
// alpha that the AVX2 spans gather from.
//
// With d the destination alpha and e = 255 - the source alpha, the table
// holds min(255, trunc(65025 e / (255 d + e (255 - d)))) (255 where d is 0)
// as its floating-point build evaluates it. The quotient never exceeds 255:
// the divisor is 255 e + d (255 - e), at least 255 e. Numerator and divisor
// are whole numbers below 2^24, exact in floats, and one correctly rounded
// float division truncates to the whole quotient: a quotient that is not
// whole lies at least 1 / divisor >= 1 / 65025 below the next whole number,
// more than half a float step (2^-16 at most below 256). The build lands one
// below a whole quotient at a few cells (floating-point error in its
// divisions), and at most one cell of each row d: ExceptionOfRow(d) is that
// cell's e, or 0 for a row without one (e = 0 always gives 0, exactly).
// Tests compare the arithmetic with the table at every cell.
#pragma once

#include <cstdint>

namespace qelm::kernels {

struct BothAlphaExceptions {
  uint8_t e_of_row[256] = {};  // the e of row d's cell one below the quotient, else 0
  bool usable = false;         // false: some cell differs otherwise, the table must be read
};

// Found from AlphaOverTable at the first call (the tables must exist by then).
const BothAlphaExceptions& BothAlphaExceptionsOfTable();

// The whole quotient of the table's cell (d, e), from integers.
inline uint32_t AlphaOverQuotient(uint32_t d, uint32_t e) {
  if (d == 0) return 255;
  return 65025u * e / (255u * d + e * (255u - d));
}

// AlphaOverTable by source alpha for gathers of 32-bit lanes: byte
// dA * 256 + sA is AlphaOverTable[dA * 256 + 255 - sA], and three bytes
// beyond the last cell keep a gather of the last one inside. Made from the
// table at the first call (the tables must exist by then).
const uint8_t* BothAlphaWeightsBySourceAlpha();

// The table's cell (d, e) by arithmetic and the exceptions.
inline uint32_t AlphaOverByArithmetic(const BothAlphaExceptions& x, uint32_t d, uint32_t e) {
  return AlphaOverQuotient(d, e) - (e != 0 && x.e_of_row[d] == e ? 1 : 0);
}

// MulTable[w][v] = (w v + 128) / 255 truncated is ((w v + 129) x 257) >> 16
// for every w and v (a test checks every pair): one 16-bit high product
// after the low one and the addition.
inline uint32_t MulByMultiplyShift(uint32_t w, uint32_t v) { return ((w * v + 129) * 257) >> 16; }

// The both-alpha spans of pixels in AVX-512 lanes (with the byte permutes of
// VBMI), where the processor has them and the table is one the arithmetic
// gives: BGRA32 onto BGRA32 sixteen pixels a step, RGB555A8 onto RGB555A8
// thirty-two a step (Fields5: the 5-bit fields mixed as numbers, else the
// 8-bit channels). Each returns the pixels done. They run only beside the
// AVX2 spans; UseAvx512BothAlpha(false) keeps to those (tests run each).
bool HasAvx512BothAlpha();
void UseAvx512BothAlpha(bool on);
int32_t BothAlphaBytesAvx512(uint8_t* d, const uint8_t* s, int32_t n);
template <bool Fields5>
int32_t BothAlphaWordsAvx512(uint8_t* d, const uint8_t* s, int32_t n);

// The same spans in AVX2 registers (span_both_alpha_avx2.cpp), sixteen
// pixels a step, the weights gathered from BothAlphaWeightsBySourceAlpha,
// where the processor has AVX2 and the AVX2 spans are on;
// UseAvx2BothAlpha(false) leaves both alphas to the alpha-row loops
// (tests run each).
bool HasAvx2BothAlpha();
void UseAvx2BothAlpha(bool on);
int32_t BothAlphaBytesAvx2(uint8_t* d, const uint8_t* s, int32_t n);
template <bool Fields5>
int32_t BothAlphaWordsAvx2(uint8_t* d, const uint8_t* s, int32_t n);

}  // namespace qelm::kernels
