// Each blend operation beside pixman's nearest equivalent, both timed in the
// same iterations so that the machine's noise hits them alike: per-pixel
// source alpha against premultiplied OVER, mask-plane alpha against OVER
// with an a8 mask, constant alpha against OVER with a solid mask, tint
// against a solid colour OVER with a solid mask, add against ADD, multiply
// against MULTIPLY, and the plain copy against SRC. 32-bit operations pair
// with a8r8g8b8 / x8r8g8b8, 16-bit ones with r5g6b5. Our side runs through
// gcopy (route 0) or gblit (route 1). Counters: Mpx (ours), pixman_Mpx and
// ratio = our speed / pixman's; run with --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "graphics_fixture.h"
#include "pixman_images.h"
#include "graphics/color.h"
#include "graphics/kernels/both_alpha_weight.h"
#include "graphics/kernels/over_span.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_channel.h"
#include "graphics/kernels/span_key_bytes.h"
#include "graphics/plane_table.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using bench::Fill;
using bench::Words;

enum MaskKind { kNoMask, kPlaneMask, kSolidMask, kSolidComponentMask };

struct Pair {
  const char* name;
  uint8_t mode, alpha;
  int src_bpp, dst_bpp;
  bool mask_plane;
  pixman_op_t op;
  pixman_format_code_t src_format, dst_format;
  MaskKind pixman_mask;
  bool solid_source;  // pixman's source is a solid colour
  uint8_t amount = 0;          // the BlendParam amount byte
  uint8_t channels = 0;        // the BlendParam channels byte
  uint32_t component_mask = 0;  // kSolidComponentMask: its a8r8g8b8 value
  bool mirrored = false;        // drawn right to left (gblit only; pixman: x scaled by -1)
  bool key_everywhere = false;  // a destination key (0) that hits every pixel
  bool color_mapping = false;   // 8-bit results through the inverse colour map
  bool sprite_alpha = false;    // the source's alpha as a sprite's (SpriteAlpha), ours and pixman's
};

using bench::SpriteAlpha;

constexpr uint32_t kTint = 0x3080C0;

const Pair kPairs[] = {
    {"src_alpha_32", 7, 255, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"src_alpha_32_24", 7, 255, 32, 24, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"src_alpha_24_16", 7, 255, 24, 16, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, kNoMask, false},
    {"mask_alpha_32", 7, 255, 32, 32, true, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8, kPlaneMask, false},
    {"mask_alpha_24", 7, 255, 24, 24, true, PIXMAN_OP_OVER, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kPlaneMask, false},
    {"mask_alpha_16", 7, 255, 16, 16, true, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kPlaneMask, false},
    {"const_alpha_32", 3, 128, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kSolidMask, false},
    {"const_alpha_16", 3, 128, 16, 16, false, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kSolidMask, false},
    {"tint_32", 5, 128, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kSolidMask, true},
    {"tint_16", 5, 128, 16, 16, false, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kSolidMask, true},
    {"add_32", 13, 255, 32, 32, false, PIXMAN_OP_ADD, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"add_16", 13, 255, 16, 16, false, PIXMAN_OP_ADD, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kNoMask, false},
    {"multiply_32", 15, 255, 32, 32, false, PIXMAN_OP_MULTIPLY, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"copy_32", 0, 0, 32, 32, false, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false},
    {"copy_16", 0, 0, 16, 16, false, PIXMAN_OP_SRC, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kNoMask, false},
    // Destination alpha and both alphas draw the source under the
    // destination: pixman's OVER_REVERSE. Tint, window and threshold weigh
    // (or choose) each pixel by its source alpha: OVER of a8r8g8b8, as
    // source alpha; their mask forms: OVER with an a8 mask, as mask alpha.
    // RGB555A8 has no pixman format: a8r8g8b8 stands in for it.
    {"dst_alpha_32", 8, 255, 32, 32, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"dst_alpha_16_24", 8, 255, 16, 24, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_r5g6b5, PIXMAN_a8r8g8b8, kNoMask, false},
    {"both_alpha_32", 9, 255, 32, 32, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"both_alpha_24", 9, 255, 24, 24, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"tint_alpha_32", 10, 255, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false, 96},
    {"tint_alpha_32_24", 10, 255, 32, 24, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 96},
    {"tint_alpha_24_16", 10, 255, 24, 16, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, kNoMask, false, 96},
    {"window_32", 11, 64, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false, 128},
    {"window_32_24", 11, 64, 32, 24, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 128},
    {"window_24_16", 11, 64, 24, 16, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, kNoMask, false, 128},
    {"threshold_32", 12, 96, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false, 64},
    {"threshold_32_24", 12, 96, 32, 24, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 64},
    {"threshold_24_16", 12, 96, 24, 16, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, kNoMask, false, 64},
    {"mask_tint_32", 10, 255, 32, 32, true, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8, kPlaneMask, false, 96},
    {"mask_tint_16", 10, 255, 16, 16, true, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kPlaneMask, false, 96},
    {"mask_window_32", 11, 64, 32, 32, true, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kPlaneMask, false, 128},
    {"mask_window_16", 11, 64, 16, 16, true, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kPlaneMask, false, 128},
    {"mask_threshold_32", 12, 96, 32, 32, true, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kPlaneMask, false, 64},
    {"mask_threshold_24", 12, 96, 24, 24, true, PIXMAN_OP_OVER, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kPlaneMask, false, 64},
    {"mask_threshold_16", 12, 96, 16, 16, true, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kPlaneMask, false, 64},
    // Keyed constant alpha and tint, arithmetic under a partial alpha
    // (pixman: ADD through a solid mask) and the separable modes.
    {"const_alpha_key_32", 4, 128, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kSolidMask, false},
    {"const_alpha_key_16", 4, 128, 16, 16, false, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kSolidMask, false},
    {"tint_key_32", 6, 128, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kSolidMask, true},
    {"tint_key_16", 6, 128, 16, 16, false, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kSolidMask, true},
    {"add_32_alpha128", 13, 128, 32, 32, false, PIXMAN_OP_ADD, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kSolidMask, false},
    {"add_16_alpha128", 13, 128, 16, 16, false, PIXMAN_OP_ADD, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kSolidMask, false},
    {"multiply_16", 15, 255, 16, 16, false, PIXMAN_OP_MULTIPLY, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kNoMask, false},
    {"screen_32", 19, 255, 32, 32, false, PIXMAN_OP_SCREEN, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"lighten_32", 20, 255, 32, 32, false, PIXMAN_OP_LIGHTEN, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"darken_32", 21, 128, 32, 32, false, PIXMAN_OP_DARKEN, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kSolidMask, false},
    // Channel and lookup-table rows. Copying chosen channels (or the alpha
    // byte) pairs with SRC through a solid component-alpha mask that keeps
    // just those channels; the coverage fill with a solid colour OVER an a8
    // mask; the luma tint (a per-pixel alpha mix of a computed colour) with
    // premultiplied OVER; the table rows with pixman's separable blend
    // operator of the same table (overlay).
    {"channel_copy_32", 22, 0, 32, 32, false, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kSolidComponentMask, false, 0, 5, 0x00FF00FF},
    {"channel_copy_16", 22, 0, 16, 16, false, PIXMAN_OP_SRC, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kSolidComponentMask, false, 0, 5, 0x00FF00FF},
    {"alpha_copy_32", 23, 0, 32, 32, false, PIXMAN_OP_SRC, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kSolidComponentMask, false, 0, 0, 0xFF000000},
    {"coverage_fill_32", 24, 255, 8, 32, false, PIXMAN_OP_OVER, PIXMAN_a8, PIXMAN_a8r8g8b8, kPlaneMask, true},
    {"coverage_fill_16", 24, 255, 8, 16, false, PIXMAN_OP_OVER, PIXMAN_a8, PIXMAN_r5g6b5, kPlaneMask, true},
    {"luma_tint_32", 25, 255, 32, 32, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false, 128},
    {"luma_tint_16", 25, 255, 16, 16, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, kNoMask, false, 128},
    {"lut_32", 26, 128, 32, 32, false, PIXMAN_OP_OVERLAY, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false},
    {"lut_16", 26, 128, 16, 16, false, PIXMAN_OP_OVERLAY, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kNoMask, false},
    {"lut_alpha_32", 27, 255, 32, 32, false, PIXMAN_OP_OVERLAY, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"lut_alpha_16", 27, 255, 16, 16, false, PIXMAN_OP_OVERLAY, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, kNoMask, false},
    // Source alpha onto 16 bits from BGRA32.
    {"src_alpha_32_16", 7, 255, 32, 16, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, kNoMask, false},
    // Mask alpha and source alpha between depths: OVER with an a8 mask
    // from the source's own format, and premultiplied OVER from a8r8g8b8
    // for the RGB555A8 source. The 8-bit source cells: SRC and OVER of an
    // indexed c8 source.
    {"mask_alpha_16_24", 7, 255, 16, 24, true, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_r8g8b8, kPlaneMask, false},
    {"mask_alpha_16_32", 7, 255, 16, 32, true, PIXMAN_OP_OVER, PIXMAN_r5g6b5, PIXMAN_a8r8g8b8, kPlaneMask, false},
    {"mask_alpha_24_16", 7, 255, 24, 16, true, PIXMAN_OP_OVER, PIXMAN_r8g8b8, PIXMAN_r5g6b5, kPlaneMask, false},
    {"mask_alpha_32_16", 7, 255, 32, 16, true, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_r5g6b5, kPlaneMask, false},
    {"src_alpha_24_24", 7, 255, 24, 24, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"src_alpha_24_32", 7, 255, 24, 32, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"copy_8_16", 0, 0, 8, 16, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_r5g6b5, kNoMask, false},
    {"copy_8_24", 0, 0, 8, 24, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_r8g8b8, kNoMask, false},
    {"copy_8_32", 0, 0, 8, 32, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_x8r8g8b8, kNoMask, false},
    {"src_key_8_16", 1, 0, 8, 16, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r5g6b5, kNoMask, false},
    {"src_key_8_32", 1, 0, 8, 32, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kNoMask, false},
    {"const_alpha_8_16", 3, 128, 8, 16, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r5g6b5, kSolidMask, false},
    {"const_alpha_8_32", 3, 128, 8, 32, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kSolidMask, false},
    // The channel and table rows onto BGR24 (pixman: r8g8b8), the 24-bit
    // colour keys beside a plain r8g8b8 copy, and mirrored copies and keys
    // beside pixman's SRC with the source scaled by -1 in x (nearest).
    {"coverage_fill_24", 24, 255, 8, 24, false, PIXMAN_OP_OVER, PIXMAN_a8, PIXMAN_r8g8b8, kPlaneMask, true},
    {"luma_tint_24", 25, 255, 24, 24, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 128},
    {"luma_tint_32_24", 25, 255, 32, 24, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 128},
    {"lut_24", 26, 128, 24, 24, false, PIXMAN_OP_OVERLAY, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"lut_alpha_24", 27, 255, 24, 24, false, PIXMAN_OP_OVERLAY, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"lut_alpha_32_24", 27, 255, 32, 24, false, PIXMAN_OP_OVERLAY, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"src_key_24", 1, 0, 24, 24, false, PIXMAN_OP_SRC, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"dst_key_24", 2, 0, 24, 24, false, PIXMAN_OP_SRC, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"src_key_24_32", 1, 0, 24, 32, false, PIXMAN_OP_SRC, PIXMAN_r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false},
    {"src_key_32_24", 1, 0, 32, 24, false, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, PIXMAN_r8g8b8, kNoMask, false},
    {"mirror_copy_32", 0, 0, 32, 32, false, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_copy_24", 0, 0, 24, 24, false, PIXMAN_OP_SRC, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_copy_16", 0, 0, 16, 16, false, PIXMAN_OP_SRC, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kNoMask, false, 0, 0, 0, true},
    {"mirror_src_key_32", 1, 0, 32, 32, false, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_src_key_24", 1, 0, 24, 24, false, PIXMAN_OP_SRC, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_src_key_16", 1, 0, 16, 16, false, PIXMAN_OP_SRC, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kNoMask, false, 0, 0, 0, true},
    {"mirror_dst_key_32", 2, 0, 32, 32, false, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_dst_key_24", 2, 0, 24, 24, false, PIXMAN_OP_SRC, PIXMAN_r8g8b8, PIXMAN_r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_dst_key_16", 2, 0, 16, 16, false, PIXMAN_OP_SRC, PIXMAN_r5g6b5, PIXMAN_r5g6b5, kNoMask, false, 0, 0, 0, true},
    // Mask alpha between BGRA32 and BGR24: OVER with an a8 mask from the
    // source's own format; the 24-bit source onto 32 bits also beside an
    // x8r8g8b8 destination, which leaves pixman no alpha to compose.
    {"mask_alpha_32_24", 7, 255, 32, 24, true, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, kPlaneMask, false},
    {"mask_alpha_24_32", 7, 255, 24, 32, true, PIXMAN_OP_OVER, PIXMAN_r8g8b8, PIXMAN_a8r8g8b8, kPlaneMask, false},
    {"mask_alpha_24_x32", 7, 255, 24, 32, true, PIXMAN_OP_OVER, PIXMAN_r8g8b8, PIXMAN_x8r8g8b8, kPlaneMask, false},
    // The destination key from an 8-bit source beside pixman's plain SRC of
    // c8: onto noise (few hits), and onto the key everywhere (every pixel
    // looked up and written, as SRC does).
    {"dst_key_8_24", 2, 0, 8, 24, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_r8g8b8, kNoMask, false},
    {"dst_key_8_32", 2, 0, 8, 32, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_x8r8g8b8, kNoMask, false},
    {"dst_key_8_24_hits", 2, 0, 8, 24, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_r8g8b8, kNoMask, false, 0, 0, 0, false, true},
    {"dst_key_8_32_hits", 2, 0, 8, 32, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_x8r8g8b8, kNoMask, false, 0, 0, 0, false, true},
    // The tint from an 8-bit source beside OVER of c8 with a solid mask.
    {"tint_8_24", 5, 128, 8, 24, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r8g8b8, kSolidMask, false},
    {"tint_8_32", 5, 128, 8, 32, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kSolidMask, false},
    // Add from an 8-bit source at 255 beside ADD of c8.
    {"add_8_24", 13, 255, 8, 24, false, PIXMAN_OP_ADD, PIXMAN_c8, PIXMAN_r8g8b8, kNoMask, false},
    {"add_8_32", 13, 255, 8, 32, false, PIXMAN_OP_ADD, PIXMAN_c8, PIXMAN_x8r8g8b8, kNoMask, false},
    // 8-bit pages: constant alpha and tint beside OVER of c8 with a solid
    // mask, add beside ADD of c8, the indices mixed as numbers and (mapped)
    // their colours mixed and mapped back.
    {"const_alpha_8_8", 3, 128, 8, 8, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_c8, kSolidMask, false},
    {"tint_8_8", 5, 128, 8, 8, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_c8, kSolidMask, false},
    {"add_8_8", 13, 255, 8, 8, false, PIXMAN_OP_ADD, PIXMAN_c8, PIXMAN_c8, kNoMask, false},
    {"add_8_8_a128", 13, 128, 8, 8, false, PIXMAN_OP_ADD, PIXMAN_c8, PIXMAN_c8, kNoMask, false},
    {"const_alpha_8_8_mapped", 3, 128, 8, 8, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_c8, kSolidMask, false,
     0, 0, 0, false, false, true},
    {"tint_8_8_mapped", 5, 128, 8, 8, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_c8, kSolidMask, false,
     0, 0, 0, false, false, true},
    {"add_8_8_mapped", 13, 255, 8, 8, false, PIXMAN_OP_ADD, PIXMAN_c8, PIXMAN_c8, kNoMask, false,
     0, 0, 0, false, false, true},
    // Paletted sprites: mask alpha from an 8-bit source beside OVER of c8
    // with an a8 mask, destination alpha beside OVER_REVERSE of c8.
    {"mask_alpha_8_32", 7, 255, 8, 32, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kPlaneMask, false},
    {"mask_alpha_8_24", 7, 255, 8, 24, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r8g8b8, kPlaneMask, false},
    {"mask_alpha_8_16", 7, 255, 8, 16, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r5g6b5, kPlaneMask, false},
    {"dst_alpha_8_32", 8, 255, 8, 32, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_c8, PIXMAN_a8r8g8b8, kNoMask, false},
    // Both alphas with a sprite's source alpha over a destination of noise.
    {"both_alpha_32_sprite", 9, 255, 32, 32, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask,
     false, 0, 0, 0, false, false, false, true},
    {"both_alpha_24_sprite", 9, 255, 24, 24, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, kNoMask,
     false, 0, 0, 0, false, false, false, true},
    // More 8-bit sources: arithmetic onto RGB555, destination alpha onto
    // P8A8 and RGB555A8 (a8r8g8b8 stands in), the mask rows 10-12 onto 32
    // and 16 bits, channel copy and coverage fill onto 8 bits, mirrored
    // copies and keys.
    {"add_8_16", 13, 255, 8, 16, false, PIXMAN_OP_ADD, PIXMAN_c8, PIXMAN_r5g6b5, kNoMask, false},
    {"add_8_16_a128", 13, 128, 8, 16, false, PIXMAN_OP_ADD, PIXMAN_c8, PIXMAN_r5g6b5, kSolidMask, false},
    {"multiply_8_16", 15, 255, 8, 16, false, PIXMAN_OP_MULTIPLY, PIXMAN_c8, PIXMAN_r5g6b5, kNoMask, false},
    {"dst_alpha_8_16", 8, 255, 8, 16, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_c8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"dst_alpha_8_24", 8, 255, 8, 24, false, PIXMAN_OP_OVER_REVERSE, PIXMAN_c8, PIXMAN_a8r8g8b8, kNoMask, false},
    {"mask_tint_8_32", 10, 255, 8, 32, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kPlaneMask, false, 96},
    {"mask_window_8_32", 11, 64, 8, 32, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kPlaneMask, false, 128},
    {"mask_threshold_8_32", 12, 96, 8, 32, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kPlaneMask, false, 64},
    {"mask_tint_8_16", 10, 255, 8, 16, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r5g6b5, kPlaneMask, false, 96},
    {"mask_window_8_16", 11, 64, 8, 16, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r5g6b5, kPlaneMask, false, 128},
    {"mask_threshold_8_16", 12, 96, 8, 16, true, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_r5g6b5, kPlaneMask, false, 64},
    {"channel_copy_8_8", 22, 0, 8, 8, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_c8, kSolidComponentMask, false, 0, 5, 0x00FF00FF},
    {"coverage_fill_8", 24, 255, 8, 8, false, PIXMAN_OP_OVER, PIXMAN_a8, PIXMAN_c8, kPlaneMask, true},
    {"mirror_copy_8_8", 0, 0, 8, 8, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_c8, kNoMask, false, 0, 0, 0, true},
    {"mirror_copy_8_32", 0, 0, 8, 32, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_x8r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_src_key_8_8", 1, 0, 8, 8, false, PIXMAN_OP_SRC, PIXMAN_c8, PIXMAN_c8, kNoMask, false, 0, 0, 0, true},
    {"mirror_src_key_8_32", 1, 0, 8, 32, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kNoMask, false, 0, 0, 0, true},
    {"mirror_const_alpha_8_32", 3, 128, 8, 32, false, PIXMAN_OP_OVER, PIXMAN_c8, PIXMAN_x8r8g8b8, kSolidMask, false,
     0, 0, 0, true},
};

using bench::PixmanImage;
using bench::Solid;

// Our side: the planes, the BlendParam record and the builtin's arguments.
struct Ours {
  ScriptAddr blend, args, mirror_rect = 0;
  BuiltinHandler handler;
  Ours(const Pair& p, int32_t w, int32_t h, int route) {
    CreatePlane(10, w, h, p.dst_bpp);
    CreatePlane(11, w, h, p.src_bpp);
    Fill(GetPlane(10));
    Fill(GetPlane(11));
    if (p.key_everywhere) bench::FillKeyEverywhere(GetPlane(10), GetPlane(11), 0);
    if (p.sprite_alpha) bench::SetSpriteAlpha(GetPlane(11));
    if (p.mask_plane) {
      CreatePlane(12, w, h, 8);
      Fill(GetPlane(12));
      AttachPlane(11, 12);
    }
    blend = Words({p.mode | uint32_t(p.channels) << 8 | uint32_t(p.alpha) << 16 | uint32_t(p.amount) << 24, 0, kTint});
    if (p.mirrored) mirror_rect = Words({uint32_t(w), 0, 0, uint32_t(h)});
    args = route == 0 ? Words({10, 0, 0, 11, 0, blend}) : Words({10, mirror_rect, 11, 0, blend, 0});
    handler = GetBuiltin(FindBuiltin(route == 0 ? "gcopy" : "gblit")).handler;
    SetColorMapping(p.color_mapping ? 1 : 0);
  }
  ~Ours() {
    SetColorMapping(0);
    Mem().Free(blend);
    Mem().Free(args);
    if (mirror_rect) Mem().Free(mirror_rect);
    for (uint32_t n : {10u, 11u, 12u}) FreePlaneSlot(n);
  }
};

void RunPair(benchmark::State& state) {
  static bench::GraphicsSetup setup;
  const Pair& p = kPairs[state.range(0)];
  const int w = int(state.range(1)), h = int(state.range(2));
  const int route = int(state.range(3));
  Ours ours(p, w, h, route);
  PixmanImage dst(p.dst_format, w, h, 1), src(p.src_format, w, h, 2), mask(PIXMAN_a8, w, h, 3);
  if (p.sprite_alpha) bench::SetPremultipliedAlpha(src, w, SpriteAlpha);
  pixman_image_t* solid_src = p.solid_source ? Solid(0xFF000000u | kTint) : nullptr;
  pixman_image_t* solid_mask = p.pixman_mask == kSolidMask ? Solid(uint32_t(p.alpha) << 24) : nullptr;
  pixman_image_t* psrc = solid_src ? solid_src : src.image;
  if (p.pixman_mask == kSolidComponentMask) {
    solid_mask = Solid(p.component_mask);
    pixman_image_set_component_alpha(solid_mask, 1);
  }
  pixman_image_t* pmask = p.pixman_mask == kPlaneMask ? mask.image : solid_mask;
  if (p.mirrored) {
    // Destination column x samples source column w - 1 - x.
    pixman_transform_t flip;
    pixman_transform_init_identity(&flip);
    flip.matrix[0][0] = pixman_int_to_fixed(-1);
    flip.matrix[0][2] = pixman_int_to_fixed(w);
    pixman_image_set_transform(src.image, &flip);
    pixman_image_set_filter(src.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  bench::TimeBesidePeer(
      state, double(w) * h, "pixman", [&] { benchmark::DoNotOptimize(ours.handler(BuiltinArgs(ours.args))); },
      [&] { pixman_image_composite32(p.op, psrc, pmask, dst.image, 0, 0, 0, 0, 0, 0, w, h); });
  state.SetLabel(p.name);
  if (solid_src) pixman_image_unref(solid_src);
  if (solid_mask) pixman_image_unref(solid_mask);
}

void BlendVsPixman(benchmark::State& state) {
  bench::ChooseWidestFromEnvironment();
  RunPair(state);
}

void AllPairs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pair", "w", "h", "route"});
  for (int64_t i = 0; i < int64_t(std::size(kPairs)); ++i)
    for (auto [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}})
      for (int64_t route : {0, 1})
        if (!kPairs[i].mirrored || route == 1) b->Args({i, w, h, route});
}

BENCHMARK(BlendVsPixman)->Apply(AllPairs)->UseManualTime()->Unit(benchmark::kMicrosecond);

#if defined(__x86_64__) || defined(__i386__)
// A bare read-modify-write pass: d = saturated d + s on every byte, 64
// bytes a step where the processor has AVX-512, else 32 or 16. What one
// pass over two planes can reach in the caches or memory they sit in.
__attribute__((target("avx512f,avx512bw"))) void AddBytes512(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i + 64 <= n; i += 64)
    _mm512_storeu_si512(d + i, _mm512_adds_epu8(_mm512_loadu_si512(d + i), _mm512_loadu_si512(s + i)));
}
__attribute__((target("avx2"))) void AddBytes256(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i + 32 <= n; i += 32) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))));
  }
}
void AddBytes128(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i + 16 <= n; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))));
  }
}

// gcopy's add (alpha 255) between two 32-bit planes beside the bare pass
// over the same planes' bytes at the width QELM_BENCH_WIDEST allows:
// ratio = gcopy's speed / the bare pass's (1.0: at the bound).
void AddBesideBarePass(benchmark::State& state) {
  static bench::GraphicsSetup setup;
  bench::ChooseWidestFromEnvironment();
  const int w = int(state.range(0)), h = int(state.range(1));
  const Pair* add = nullptr;
  for (const Pair& p : kPairs)
    if (std::strcmp(p.name, "add_32") == 0) add = &p;
  Ours ours(*add, w, h, 0);
  Plane* dst = GetPlane(10);
  const Plane* src = GetPlane(11);
  const size_t bytes = dst->ImageBytes();
  const char* v = std::getenv("QELM_BENCH_WIDEST");
  const int widest = v && std::strcmp(v, "ssse3") != 0 ? std::atoi(v) : v ? 128 : 512;
  const bool has512 = __builtin_cpu_supports("avx512bw");
  auto bare = widest >= 512 && has512 ? AddBytes512 : widest >= 256 ? AddBytes256 : AddBytes128;
  bench::TimeBesidePeer(
      state, double(w) * h, "bare", [&] { benchmark::DoNotOptimize(ours.handler(BuiltinArgs(ours.args))); },
      [&] { bare(dst->pixels, src->pixels, bytes); });
  state.SetLabel("add_32");
}
BENCHMARK(AddBesideBarePass)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
#endif

// The per-pixel alpha composites, both alphas, the luma tint, the mask
// alpha between BGRA32 and BGR24 and the BGR24 keys again with the wider
// vector forms turned off, beside pixman in the same run: widest 256 runs
// AVX2 without AVX-512, 128 SSE2 alone.
void BlendVsPixmanNarrowed(benchmark::State& state) {
  kernels::UseAvx512Over(false);
  kernels::UseAvx512BothAlpha(false);
  kernels::UseAvx512ChannelSpans(false);
  kernels::UseAvx512AlphaSpans(false);
  kernels::UseAvx2Spans(state.range(4) >= 256);
  RunPair(state);
  kernels::UseAvx2Spans(true);
  kernels::UseAvx512AlphaSpans(true);
  kernels::UseAvx512ChannelSpans(true);
  kernels::UseAvx512BothAlpha(true);
  kernels::UseAvx512Over(true);
}

bool Narrowed(const char* name) {
  for (const char* n : {"src_alpha_32", "mask_alpha_32", "both_alpha_32", "both_alpha_24", "mask_alpha_32_24",
                        "mask_alpha_24_32", "src_key_24", "dst_key_24", "luma_tint_32"})
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

void OverPairsNarrowed(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pair", "w", "h", "route", "widest"});
  for (int64_t i = 0; i < int64_t(std::size(kPairs)); ++i) {
    if (!Narrowed(kPairs[i].name)) continue;
    for (auto [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}})
      for (int64_t route : {0, 1})
        for (int64_t widest : {256, 128}) b->Args({i, w, h, route, widest});
  }
}

BENCHMARK(BlendVsPixmanNarrowed)->Apply(OverPairsNarrowed)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelm
