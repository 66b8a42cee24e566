/*
 * Turns a font request into a sized FreeType face and hands out its glyphs as one-bit bitmaps.
 * Open finds the font file, loads it and lets SetHeight choose the scale and derive the line
 * metrics; Glyph then renders each code point on first use and caches it, and Advance measures
 * text through that same cache. One FreeType library serves the whole process, and the function
 * table g_ft becomes valid only once that library exists. DecodeUtf8 stands apart and produces the
 * code points the other calls take.
 */
#include "platform/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/font_match.h"
#include "platform/shared_library.h"

namespace qelm {

namespace {

constexpr int32_t kDefaultCellHeight = 16;
// Rendered glyphs kept per face before the cache starts over.
constexpr size_t kMaxCachedGlyphs = 4096;

// FreeType's functions, looked up when the first face is opened.
#define QELM_FREETYPE_FUNCTIONS(X) \
  X(FT_Done_Face) \
  X(FT_Get_Char_Index) \
  X(FT_Get_Sfnt_Table) \
  X(FT_GlyphSlot_Embolden) \
  X(FT_GlyphSlot_Oblique) \
  X(FT_Init_FreeType) \
  X(FT_Load_Glyph) \
  X(FT_New_Face) \
  X(FT_Render_Glyph) \
  X(FT_Set_Char_Size)

QELM_LIBRARY_TABLE(FreeTypeFunctions, QELM_FREETYPE_FUNCTIONS);

LazyLibrary<FreeTypeFunctions> g_freetype(kFreeTypeLibrary);
// The functions, set once the process's FreeType library exists: every
// face (and so every call below) comes after that.
const FreeTypeFunctions* g_ft = nullptr;

// The process's FreeType library, made on first use.
FT_Library Library() {
  static FT_Library library = nullptr;
  static std::once_flag once;
  // This runs a single time, so a failure is final: later calls get null again without another
  // try.
  std::call_once(once, [] {
    const FreeTypeFunctions* functions = g_freetype.Get();
    if (!functions || functions->FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return;
    }
    g_ft = functions;
  });
  return library;
}

int32_t RoundPixels(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// Neither the face nor the glyph cache has a lock, so a FontFace must not be used by two threads
// at once.
struct FontFace::Impl {
  FT_Face face = nullptr;
  std::string file;
  bool embolden = false, oblique = false;
  FontMetrics metrics;
  std::unordered_map<char32_t, MonoGlyph> glyphs;

  ~Impl() {
    if (face) g_ft->FT_Done_Face(face);
  }

  // Sizes the face so that its cell (ascender - descender) is the requested
  // height, and derives the pixel metrics. The IPA faces have a cell of one
  // em, as the Windows families they stand in for do, so a 16-pixel cell
  // gives 8-pixel half-width characters.
  bool SetHeight(int32_t height) {
    // The OS/2 table may be absent; it is used just for the strikeout, which has a fallback below.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(g_ft->FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double ascent_units = face->ascender;
    double cell_units = double(face->ascender) - face->descender;
    const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    if (cell_units <= 0) cell_units = upem;
    if (height == 0) height = kDefaultCellHeight;
    // A positive height is scaled from cell to em: with 1000 units per em, ascender 900 and
    // descender -300, height 16 gives 16 * 1000 / 1200 = 13.33 pixels per em. Height -16 gives an
    // em of 16 and a cell of 19.
    const double ppem = height > 0 ? height * upem / cell_units : -double(height);
    // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: 13.33 becomes 853.
    if (g_ft->FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72) != 0) {
      return false;
    }
    const double scale = ppem / upem;
    metrics.cell_height = height > 0 ? height : RoundPixels(cell_units * scale);
    metrics.ascent = RoundPixels(ascent_units * scale);
    const int32_t underline_size = std::max(1, RoundPixels(face->underline_thickness * scale));
    metrics.underline_size = underline_size;
    // FreeType gives the centre of the underline; it is kept inside the cell.
    metrics.underline_top = std::min(
        metrics.ascent - RoundPixels(face->underline_position * scale) - underline_size / 2,
        metrics.cell_height - underline_size);
    // Without usable OS/2 values the line sits at 0.3 of the ascent above the baseline: an ascent
    // of 12 puts it 4 pixels up, at row 8.
    int32_t strike_pos = RoundPixels(ascent_units * scale * 0.3);
    int32_t strike_size = underline_size;
    if (os2 && os2->yStrikeoutSize > 0) {
      strike_pos = RoundPixels(os2->yStrikeoutPosition * scale);
      strike_size = std::max(1, RoundPixels(os2->yStrikeoutSize * scale));
    }
    metrics.strikeout_top = std::min(metrics.ascent - strike_pos, metrics.cell_height - strike_size);
    metrics.strikeout_size = strike_size;
    return true;
  }

  MonoGlyph Render(char32_t code) {
    MonoGlyph g;
    // A code point the face lacks gives index 0, the missing-glyph shape.
    const FT_UInt index = g_ft->FT_Get_Char_Index(face, code);
    // Embedded bitmaps are skipped because the styling below works on outlines. A failed load
    // returns an empty glyph with advance 0.
    if (g_ft->FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    if (embolden) g_ft->FT_GlyphSlot_Embolden(slot);
    if (oblique) g_ft->FT_GlyphSlot_Oblique(slot);
    // Read after emboldening, which can widen the advance, and rounded from 64ths: 520 (8.125)
    // gives 8, 544 (8.5) gives 9.
    g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    // If rendering fails the glyph has no pixels but keeps its advance, so the text after it stays
    // in place.
    if (g_ft->FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    // Rows are packed to whole bytes, so a width of 9 takes 2. FreeType's own row stride may
    // differ, hence the copy row by row.
    g.pitch = (g.width + 7) / 8;
    g.bits.assign(size_t(g.pitch) * size_t(g.rows), 0);
    for (int32_t y = 0; g.pitch > 0 && y < g.rows; ++y) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      std::memcpy(&g.bits[size_t(y) * size_t(g.pitch)], row, size_t(g.pitch));
    }
    return g;
  }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Open(const FontSpec& spec) {
  // Widened to 64 bits first, since the absolute value of the lowest 32-bit number would overflow.
  if (std::abs(int64_t{spec.height}) > kMaxFontPixelHeight) return nullptr;
  FT_Library library = Library();
  FontFile file;
  if (!library || !FindFontFile(spec, file)) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (g_ft->FT_New_Face(library, file.path.c_str(), file.index, &impl->face) != 0) {
    // Keeps the destructor from releasing a face that was never opened.
    impl->face = nullptr;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(impl->face)) return nullptr;
  impl->file = file.path;
  // Bold and italic are imitated only when the file found lacks them; otherwise the effect would
  // be applied twice.
  impl->embolden = spec.bold && !file.has_bold;
  impl->oblique = spec.italic && !file.has_italic;
  if (!impl->SetHeight(spec.height)) return nullptr;
  return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

const FontMetrics& FontFace::Metrics() const { return impl_->metrics; }
const std::string& FontFace::File() const { return impl_->file; }

const MonoGlyph& FontFace::Glyph(char32_t code) {
  auto found = impl_->glyphs.find(code);
  if (found != impl_->glyphs.end()) return found->second;
  // Clearing destroys the cached glyphs, so a reference from an earlier call must not be held
  // across a call that may add a new glyph.
  if (impl_->glyphs.size() >= kMaxCachedGlyphs) impl_->glyphs.clear();
  return impl_->glyphs.emplace(code, impl_->Render(code)).first->second;
}

int32_t FontFace::Advance(std::u32string_view text) {
  int64_t sum = 0;
  for (char32_t c : text) sum += Glyph(c).advance;
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The number of continuation bytes the lead byte announces; 9 marks a byte that cannot start a
    // character.
    const size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    // A sequence cut off by the end of the text counts as malformed.
    bool ok = extra < 9 && i + extra < s.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E3 81 82 goes from 3 to 0xC1 to 0x3042.
      c = (c << 6) | (t & 0x3F);
    }
    out.push_back(ok ? c : U'\uFFFD');
    // After an error only one byte is skipped, so decoding can pick up at the next valid lead
    // byte. A lone E3 81 gives two U+FFFD.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

}  // namespace qelm
