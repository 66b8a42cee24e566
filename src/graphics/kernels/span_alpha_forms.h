// The forms of the alpha-row loops (span_alpha_lanes.h) that the rows and
// the copy routines call, listed once for the files that build them for an
// instruction set. Each line names the pixel bytes of source and
// destination, the weight, where its key lies, whether the source is
// tinted, and the fourth byte (colour-byte loops) or the 5-bit field mix
// (word loops). The both-alpha forms have lines of their own: the AVX-512
// file leaves them to span_both_alpha_avx512.cpp. A file defines its entry
// points (declared in span_alpha_rows.h) by defining QELM_ALPHA_BYTES_FN
// and QELM_ALPHA_WORDS_FN as their names and expanding
// QELM_ALPHA_SPAN_ENTRIES.
#pragma once

#define QELM_ALPHA_SPAN_FORMS(BYTES, WORDS, BOTH_BYTES, BOTH_WORDS) \
  /* Destination alpha and both alphas. */                          \
  BYTES(3, 4, kMulAlpha, kDest, false, kKeep)                       \
  BYTES(4, 4, kMulAlpha, kDest, false, kKeep)                       \
  BOTH_BYTES(4, 4, kBothAlpha, kSource, false, kKeep)               \
  WORDS(2, 3, kMulAlpha, kDest, false, false)                       \
  BOTH_WORDS(3, 3, kBothAlpha, kSource, false, false)               \
  WORDS(2, 3, kMulAlpha, kDest, false, true)                        \
  WORDS(4, 3, kMulAlpha, kDest, false, false)                       \
  BOTH_WORDS(3, 3, kBothAlpha, kSource, false, true)                \
  /* Constant alpha from 8-bit sources onto BGRX32. */              \
  BYTES(4, 4, kMulAlpha, kSource, false, kKeep)                     \
  /* Source alpha with tint, window and threshold. */               \
  BYTES(4, 4, kMulAlpha, kSource, true, kUnion)                     \
  BYTES(4, 3, kMulAlpha, kSource, true, kKeep)                      \
  BYTES(4, 4, kWindow, kSource, false, kKeep)                       \
  BYTES(4, 3, kWindow, kSource, false, kKeep)                       \
  BYTES(4, 4, kRamp, kSource, false, kKeep)                         \
  BYTES(4, 3, kRamp, kSource, false, kKeep)                         \
  WORDS(3, 2, kMulAlpha, kSource, true, false)                      \
  WORDS(3, 2, kWindow, kSource, false, false)                       \
  WORDS(3, 2, kRamp, kSource, false, false)                         \
  WORDS(3, 2, kRamp, kSource, false, true)                          \
  /* Their mask-plane forms. */                                     \
  BYTES(3, 3, kMulAlpha, kMask, true, kKeep)                        \
  BYTES(3, 4, kMulAlpha, kMask, true, kUnion)                       \
  BYTES(3, 4, kMulAlpha, kMask, true, kKeep)                        \
  BYTES(4, 3, kMulAlpha, kMask, true, kKeep)                        \
  BYTES(4, 4, kMulAlpha, kMask, true, kUnion)                       \
  BYTES(3, 3, kWindow, kMask, false, kKeep)                         \
  BYTES(3, 4, kWindow, kMask, false, kKeep)                         \
  BYTES(4, 3, kWindow, kMask, false, kKeep)                         \
  BYTES(4, 4, kWindow, kMask, false, kKeep)                         \
  BYTES(4, 4, kWindow, kMask, false, kWhole)                        \
  BYTES(3, 3, kRamp, kMask, false, kKeep)                           \
  BYTES(3, 4, kRamp, kMask, false, kKeep)                           \
  BYTES(4, 3, kRamp, kMask, false, kKeep)                           \
  BYTES(4, 4, kRamp, kMask, false, kKeep)                           \
  WORDS(2, 2, kMulAlpha, kMask, true, false)                        \
  WORDS(2, 2, kWindow, kMask, false, false)                         \
  WORDS(2, 2, kRamp, kMask, false, false)                           \
  WORDS(2, 2, kRamp, kMask, false, true)

#define QELM_ALPHA_BYTES_FORM(sb, db, w, k, tint, f)                                                       \
  template int32_t QELM_ALPHA_BYTES_FN<sb, db, Weigh::w, KeyAt::k, tint, Fourth::f>(                      \
      uint8_t*, const uint8_t*, const uint8_t*, int32_t, const AlphaSpanArgs&);
#define QELM_ALPHA_WORDS_FORM(sb, db, w, k, tint, f5)                                                      \
  template int32_t QELM_ALPHA_WORDS_FN<sb, db, Weigh::w, KeyAt::k, tint, f5>(uint8_t*, const uint8_t*, \
                                                                            const uint8_t*, int32_t,  \
                                                                            const AlphaSpanArgs&);
#define QELM_ALPHA_NO_FORM(sb, db, w, k, tint, f)

// The entry points of one instruction set, the loops of span_alpha_lanes.h
// in namespace ns over ns::Lanes, and their forms; BOTH: QELM_ALPHA_BYTES_FORM
// and QELM_ALPHA_WORDS_FORM to include the both-alpha forms, else
// QELM_ALPHA_NO_FORM twice.
#define QELM_ALPHA_SPAN_ENTRIES(ns, BOTH_BYTES, BOTH_WORDS)                                                    \
  template <int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>                                              \
  int32_t QELM_ALPHA_BYTES_FN(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) { \
    return ns::AlphaBytesLoop<ns::Lanes, SB, DB, W, K, Tint, F>(d, s, m, n, a);                                 \
  }                                                                                                             \
  template <int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>                                          \
  int32_t QELM_ALPHA_WORDS_FN(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const AlphaSpanArgs& a) { \
    return ns::AlphaWordsLoop<ns::Lanes, SB, DB, W, K, Tint, Fields5>(d, s, m, n, a);                           \
  }                                                                                                             \
  QELM_ALPHA_SPAN_FORMS(QELM_ALPHA_BYTES_FORM, QELM_ALPHA_WORDS_FORM, BOTH_BYTES, BOTH_WORDS)
