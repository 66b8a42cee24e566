// Fonts for drawing text into planes: a face is found by family name through
// fontconfig (with the usual Windows Japanese family names mapped onto the
// IPA faces) and its glyphs are rendered by FreeType as 1-bit bitmaps, the
// way non-anti-aliased text is drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

// The renderer's library, opened on first use.
inline constexpr const char* kFreeTypeLibrary = "libfreetype.so.6";

struct FontSpec {
  std::string family;  // UTF-8, as the title names it
  // Above 0: the cell height (ascent + descent) in pixels; below 0: the em
  // height; 0: the default cell height.
  int32_t height = 0;
  bool bold = false;
  bool italic = false;
};

// Vertical metrics in pixels, measured from the top of the character cell.
struct FontMetrics {
  int32_t cell_height = 0;
  int32_t ascent = 0;  // the baseline's row
  int32_t underline_top = 0, underline_size = 1;
  int32_t strikeout_top = 0, strikeout_size = 1;
};

// A rendered glyph: `rows` rows of `pitch` bytes, most significant bit the
// leftmost pixel; (left, top) places its top-left relative to the pen on the
// baseline (top counts upward).
struct MonoGlyph {
  int32_t left = 0, top = 0, width = 0, rows = 0, pitch = 0;
  int32_t advance = 0;
  std::vector<uint8_t> bits;
  bool Ink(int32_t x, int32_t y) const {
    return (bits[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x >> 3)] >>
            (7 - (x & 7))) & 1;
  }
};

class FontFace {
 public:
  // The face that best matches the font request, at its size; null when no face can
  // be found or opened, or the size is beyond what text is drawn at.
  static std::unique_ptr<FontFace> Open(const FontSpec& spec);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const FontMetrics& Metrics() const;
  // The glyph of a Unicode code point (the face's missing-glyph shape when it
  // has none); kept for later calls.
  const MonoGlyph& Glyph(char32_t code);
  // The sum of the advances of the code points.
  int32_t Advance(std::u32string_view text);
  // The file the face was opened from (for diagnostics and tests).
  const std::string& File() const;

 private:
  struct Impl;
  explicit FontFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The largest absolute height (in pixels) a face is opened at.
inline constexpr int32_t kMaxFontPixelHeight = 4096;

// The family asked of fontconfig for a title's face name: the Windows
// Japanese families (in full-width or ASCII spelling) become the IPA faces;
// any other name is passed on unchanged.
std::string MapFontFamily(std::string_view utf8_name);

// The installed outline families that cover Japanese with fixed-pitch
// (mono or dual width) glyphs, each by its Japanese name when it has one,
// sorted, without vertical variants (names starting with '@').
std::vector<std::string> ListJapaneseFixedPitchFamilies();

// The code points of UTF-8 text (a malformed byte becomes U+FFFD).
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace qelm
