// The blitter objects: rectangle-wide pixel operations in four pixel formats
// (BGRX32, BGR24, RGB565, RGB555). One object exists for the life of the
// process, owned by BlitterHolder: a CDxBltMMX when the processor reports MMX
// (written here with SSE2 where it is available), else a CDxBltASM, the same
// operations in plain integer code with its own weights.
//
// Every operation works on a width x height rectangle; pointers address the
// first pixel of the first row and each pitch is the signed byte distance from
// one row to the next. The first source may be the destination itself. The
// operations check nothing: width and height are at least 1.
#pragma once

#include <cstdint>

namespace qelm {

using BltDst = uint8_t*;
using BltSrc = const uint8_t*;

// The 56 operations, in slot order. Slots 0..19 are 5 x format + operation
// (formats BGRX32, BGR24, RGB565, RGB555; operations keyed alpha blend, mask
// blend, mask colour fill, alpha blend, fade to colour); then the key copies,
// the sixteen conversions (24 + 4 x source + destination, order RGB555,
// RGB565, BGR24, BGRX32), desaturate and monotone (keyed variant first).
#define QELM_BLEND_OPS(F)                                                                          \
  virtual void KeyedAlphaBlend##F(uint32_t alpha, int32_t width, int32_t height, BltDst dst,       \
                                  int32_t dst_pitch, BltSrc src1, int32_t pitch1, BltSrc src2,     \
                                  int32_t pitch2, uint32_t key);                                   \
  virtual void MaskBlend##F(BltSrc mask, int32_t mask_pitch, int32_t width, int32_t height,        \
                            BltDst dst, int32_t dst_pitch, BltSrc src1, int32_t pitch1,            \
                            BltSrc src2, int32_t pitch2);                                          \
  virtual void MaskColorFill##F(BltSrc mask, int32_t mask_pitch, int32_t width, int32_t height,    \
                                BltDst dst, int32_t dst_pitch, BltSrc src, int32_t src_pitch,      \
                                uint32_t color);                                                   \
  virtual void AlphaBlend##F(uint32_t alpha, int32_t width, int32_t height, BltDst dst,            \
                             int32_t dst_pitch, BltSrc src1, int32_t pitch1, BltSrc src2,          \
                             int32_t pitch2);                                                      \
  virtual void FadeToColor##F(uint32_t alpha, int32_t width, int32_t height, BltDst dst,           \
                              int32_t dst_pitch, BltSrc src, int32_t src_pitch, uint32_t color);

#define QELM_KEY_COPY_OP(F)                                                                        \
  virtual void KeyCopy##F(uint32_t key, int32_t width, int32_t height, BltDst dst,                 \
                          int32_t dst_pitch, BltSrc src, int32_t src_pitch);

#define QELM_CONVERT_OP(S, D)                                                                      \
  virtual void Convert##S##To##D(int32_t width, int32_t height, BltDst dst, int32_t dst_pitch,     \
                                 BltSrc src, int32_t src_pitch);

#define QELM_TONE_OPS(F)                                                                           \
  virtual void DesaturateKey##F(uint32_t amount, int32_t width, int32_t height, BltDst dst,        \
                                int32_t dst_pitch, BltSrc src, int32_t src_pitch, uint32_t key);   \
  virtual void Desaturate##F(uint32_t amount, int32_t width, int32_t height, BltDst dst,           \
                             int32_t dst_pitch, BltSrc src, int32_t src_pitch);

#define QELM_MONOTONE_OPS(F)                                                                       \
  virtual void MonotoneKey##F(uint32_t tint, int32_t width, int32_t height, BltDst dst,            \
                              int32_t dst_pitch, BltSrc src, int32_t src_pitch, uint32_t key);     \
  virtual void Monotone##F(uint32_t tint, int32_t width, int32_t height, BltDst dst,               \
                           int32_t dst_pitch, BltSrc src, int32_t src_pitch);

#define QELM_BLITTER_SLOTS                                                                         \
  QELM_BLEND_OPS(32)                                                                               \
  QELM_BLEND_OPS(24)                                                                               \
  QELM_BLEND_OPS(565)                                                                              \
  QELM_BLEND_OPS(555)                                                                              \
  QELM_KEY_COPY_OP(32)                                                                             \
  QELM_KEY_COPY_OP(24)                                                                             \
  QELM_KEY_COPY_OP(565)                                                                            \
  QELM_KEY_COPY_OP(555)                                                                            \
  QELM_CONVERT_OP(555, 555)                                                                        \
  QELM_CONVERT_OP(555, 565)                                                                        \
  QELM_CONVERT_OP(555, 24)                                                                         \
  QELM_CONVERT_OP(555, 32)                                                                         \
  QELM_CONVERT_OP(565, 555)                                                                        \
  QELM_CONVERT_OP(565, 565)                                                                        \
  QELM_CONVERT_OP(565, 24)                                                                         \
  QELM_CONVERT_OP(565, 32)                                                                         \
  QELM_CONVERT_OP(24, 555)                                                                         \
  QELM_CONVERT_OP(24, 565)                                                                         \
  QELM_CONVERT_OP(24, 24)                                                                          \
  QELM_CONVERT_OP(24, 32)                                                                          \
  QELM_CONVERT_OP(32, 555)                                                                         \
  QELM_CONVERT_OP(32, 565)                                                                         \
  QELM_CONVERT_OP(32, 24)                                                                          \
  QELM_CONVERT_OP(32, 32)                                                                          \
  QELM_TONE_OPS(32)                                                                                \
  QELM_TONE_OPS(24)                                                                                \
  QELM_TONE_OPS(565)                                                                               \
  QELM_TONE_OPS(555)                                                                               \
  QELM_MONOTONE_OPS(32)                                                                            \
  QELM_MONOTONE_OPS(24)                                                                            \
  QELM_MONOTONE_OPS(565)                                                                           \
  QELM_MONOTONE_OPS(555)

// The blend weight out of 256 is v + (v >> 7) for a level v; channels of the
// 16-bit formats are widened to 8 bits, mixed and narrowed by truncation.
class CDxBltMMX {
 public:
  CDxBltMMX() = default;
  CDxBltMMX(const CDxBltMMX&) = delete;
  CDxBltMMX& operator=(const CDxBltMMX&) = delete;

  QELM_BLITTER_SLOTS

  // Deletes a blitter object of either class (the classes have no
  // destructor slot, so the holder deletes through this).
  static void Delete(CDxBltMMX* blitter);

 protected:
  ~CDxBltMMX() = default;
};

// The same operations in plain integer code: weight v + 1 for BGRX32 and
// BGR24; 16-bit channels mixed unwidened in 32nds.
class CDxBltASM final : public CDxBltMMX {
 public:
#undef QELM_BLEND_OPS
#undef QELM_KEY_COPY_OP
#undef QELM_CONVERT_OP
#undef QELM_TONE_OPS
#undef QELM_MONOTONE_OPS
#define QELM_BLEND_OPS(F)                                                                          \
  void KeyedAlphaBlend##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, BltSrc,    \
                          int32_t, uint32_t) override;                                             \
  void MaskBlend##F(BltSrc, int32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, BltSrc,   \
                    int32_t) override;                                                             \
  void MaskColorFill##F(BltSrc, int32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t,       \
                        uint32_t) override;                                                        \
  void AlphaBlend##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, BltSrc,         \
                     int32_t) override;                                                            \
  void FadeToColor##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, uint32_t)      \
      override;
#define QELM_KEY_COPY_OP(F)                                                                        \
  void KeyCopy##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t) override;
#define QELM_CONVERT_OP(S, D)                                                                      \
  void Convert##S##To##D(int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t) override;
#define QELM_TONE_OPS(F)                                                                           \
  void DesaturateKey##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, uint32_t)    \
      override;                                                                                    \
  void Desaturate##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t) override;
#define QELM_MONOTONE_OPS(F)                                                                       \
  void MonotoneKey##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, uint32_t)      \
      override;                                                                                    \
  void Monotone##F(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t) override;

  QELM_BLITTER_SLOTS

 private:
  friend class CDxBltMMX;
  ~CDxBltASM() = default;
};

#undef QELM_BLEND_OPS
#undef QELM_KEY_COPY_OP
#undef QELM_CONVERT_OP
#undef QELM_TONE_OPS
#undef QELM_MONOTONE_OPS
#undef QELM_BLITTER_SLOTS

// The holder of the process's one blitter object.
class CDxBlt0 {
 public:
  CDxBlt0() = default;
  CDxBlt0(const CDxBlt0&) = delete;
  CDxBlt0& operator=(const CDxBlt0&) = delete;
  virtual ~CDxBlt0();

  CDxBltMMX* blitter = nullptr;
};

extern CDxBlt0 BlitterHolder;

// Start-up: replaces whatever the holder owns with a CDxBltMMX when the
// processor reports MMX, else a CDxBltASM. Call before anything draws.
void ChooseBlitter();
// Shutdown: deletes the blitter object; the holder stays empty.
void FreeBlitter();

// The blitter the fast copy routines may call: the holder's object while the
// "MMX" setting is on, else null.
CDxBltMMX* ActiveBlitter();

}  // namespace qelm
