// Finding font files through fontconfig (used by font_face.cpp).
#pragma once

#include <string>

#include "platform/font_face.h"

namespace qelm {

// The font finder's library, opened on first use.
inline constexpr const char* kFontconfigLibrary = "libfontconfig.so.1";

struct FontFile {
  std::string path;
  int index = 0;        // the face within the file
  bool has_bold = false;    // the file's face is bold itself
  bool has_italic = false;  // the file's face is italic or oblique itself
};

// The best file for the requested family (mapped), weight and slant, preferring
// faces that cover Japanese; false when fontconfig finds nothing.
bool FindFontFile(const FontSpec& spec, FontFile& out);

}  // namespace qelm
