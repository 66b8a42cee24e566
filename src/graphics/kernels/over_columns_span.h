// The over composite of a scaled BGRA32 row onto BGRA32 pixels, its source
// pixels read from the source row at the walk's column offsets (see
// over_columns_lanes.h): SSE2 here, AVX2 and AVX-512 in over_span_avx2.cpp
// and over_span_avx512.cpp, the widest the processor has chosen as for
// OverSpan32.
#pragma once

#include <cstdint>

#include "graphics/kernels/over_span.h"

#if defined(__SSE2__)
#define QELM_LANES_NS sse2_over
#define QELM_LANES_TARGET
#include "graphics/kernels/over_columns_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS
#endif

namespace qelm::kernels {

// The wider forms: each returns the pixels done, the caller finishing with
// the narrower ones.
int32_t OverColumns32Avx2(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n, const uint8_t* ma);
int32_t OverColumns32Avx512(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n, const uint8_t* ma);

#if defined(__SSE2__)
// The composite of n source pixels at row + cols[i] onto n BGRA32 pixels
// from d, pixel i weighing ma[its alpha byte]. The destination must share
// no byte with what the row reads. Returns the pixels done (fewer than
// four are left).
inline int32_t OverColumns32(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n, const uint8_t* ma) {
  int32_t i = HasAvx512Over() ? OverColumns32Avx512(d, row, cols, n, ma) : 0;
  if (HasAvx2Spans()) i += OverColumns32Avx2(d + 4 * i, row, cols + i, n - i, ma);
  return i + sse2_over::OverColumnsSpan<sse2_over::Lanes>(d + 4 * i, row, cols + i, n - i, ma);
}
#endif

}  // namespace qelm::kernels
