#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

#include "platform/shared_library.h"

namespace qelm {

namespace {

// Folds a face name for comparison: full-width ASCII and the ideographic
// space become ASCII, letters lower case, spaces dropped.
std::u32string FoldName(std::string_view utf8) {
  std::u32string out;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000 || c == U' ') continue;
    if (c >= U'A' && c <= U'Z') c += 32;
    out.push_back(c);
  }
  return out;
}

struct FamilyAlias {
  const char* name;  // as FoldName leaves it
  const char* family;
};

// The Windows Japanese families and the IPA faces that stand in for them.
constexpr FamilyAlias kAliases[] = {
    {"msgothic", "IPAGothic"},        {"msゴシック", "IPAGothic"},
    {"mspgothic", "IPAPGothic"},      {"mspゴシック", "IPAPGothic"},
    {"msuigothic", "IPAPGothic"},     {"msmincho", "IPAMincho"},
    {"ms明朝", "IPAMincho"},          {"mspmincho", "IPAPMincho"},
    {"msp明朝", "IPAPMincho"},       {"", "IPAGothic"},
};

// fontconfig's functions, looked up when the first font is looked for.
#define QELM_FONTCONFIG_FUNCTIONS(X) \
  X(FcConfigSubstitute) \
  X(FcDefaultSubstitute) \
  X(FcFini) \
  X(FcFontList) \
  X(FcFontMatch) \
  X(FcFontSetDestroy) \
  X(FcInit) \
  X(FcObjectSetBuild) \
  X(FcObjectSetDestroy) \
  X(FcPatternAddBool) \
  X(FcPatternAddInteger) \
  X(FcPatternAddString) \
  X(FcPatternCreate) \
  X(FcPatternDestroy) \
  X(FcPatternGetBool) \
  X(FcPatternGetInteger) \
  X(FcPatternGetMatrix) \
  X(FcPatternGetString)

QELM_LIBRARY_TABLE(FontconfigFunctions, QELM_FONTCONFIG_FUNCTIONS);

LazyLibrary<FontconfigFunctions> g_fontconfig(kFontconfigLibrary);
const FontconfigFunctions* g_fc = nullptr;  // set by EnsureFontconfig

// fontconfig is started on first use and shut down with the process, so
// that its configuration and caches are released.
struct Fontconfig {
  Fontconfig() {
    g_fc = g_fontconfig.Get();
    if (g_fc) g_fc->FcInit();
  }
  ~Fontconfig() {
    if (g_fc) g_fc->FcFini();
  }
};

// False when the library is missing.
bool EnsureFontconfig() {
  static Fontconfig fontconfig;
  return g_fc != nullptr;
}

std::string PatternString(FcPattern* p, const char* object, int n) {
  FcChar8* s = nullptr;
  return g_fc->FcPatternGetString(p, object, n, &s) == FcResultMatch && s ? reinterpret_cast<const char*>(s)
                                                                   : std::string();
}

// The family name to show for a listed font: its Japanese name when it has
// one, else its first.
std::string ShownFamily(FcPattern* p) {
  for (int n = 0;; ++n) {
    const std::string lang = PatternString(p, FC_FAMILYLANG, n);
    if (lang.empty()) break;
    if (lang == "ja") return PatternString(p, FC_FAMILY, n);
  }
  return PatternString(p, FC_FAMILY, 0);
}

}  // namespace

std::string MapFontFamily(std::string_view utf8_name) {
  const std::u32string folded = FoldName(utf8_name);
  for (const FamilyAlias& alias : kAliases) {
    if (DecodeUtf8(alias.name) == folded) return alias.family;
  }
  return std::string(utf8_name);
}

bool FindFontFile(const FontSpec& spec, FontFile& out) {
  if (!EnsureFontconfig()) return false;
  FcPattern* pattern = g_fc->FcPatternCreate();
  if (!pattern) return false;
  const std::string family = MapFontFamily(spec.family);
  g_fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  g_fc->FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  g_fc->FcPatternAddInteger(pattern, FC_WEIGHT, spec.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  g_fc->FcPatternAddInteger(pattern, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  g_fc->FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  g_fc->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  g_fc->FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = g_fc->FcFontMatch(nullptr, pattern, &result);
  g_fc->FcPatternDestroy(pattern);
  if (!match) return false;
  out.path = PatternString(match, FC_FILE, 0);
  if (g_fc->FcPatternGetInteger(match, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  g_fc->FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  g_fc->FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  // fontconfig marks the faces it would embolden or slant itself; those
  // are drawn with FreeType's synthetic bold and oblique instead.
  FcBool embolden = FcFalse;
  g_fc->FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
  FcMatrix* slant_matrix = nullptr;
  const bool synthetic_slant = g_fc->FcPatternGetMatrix(match, FC_MATRIX, 0, &slant_matrix) == FcResultMatch &&
                               slant_matrix && slant_matrix->xy != 0;
  out.has_bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
  out.has_italic = slant != FC_SLANT_ROMAN && !synthetic_slant;
  g_fc->FcPatternDestroy(match);
  return !out.path.empty();
}

std::vector<std::string> ListJapaneseFixedPitchFamilies() {
  std::vector<std::string> names;
  if (!EnsureFontconfig()) return names;
  FcPattern* pattern = g_fc->FcPatternCreate();
  FcObjectSet* objects = g_fc->FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_OUTLINE, nullptr);
  if (pattern && objects) {
    g_fc->FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    g_fc->FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    if (FcFontSet* set = g_fc->FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        int spacing = FC_PROPORTIONAL;
        g_fc->FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        if (spacing < FC_DUAL) continue;
        std::string name = ShownFamily(set->fonts[i]);
        if (!name.empty() && name[0] != '@') names.push_back(std::move(name));
      }
      g_fc->FcFontSetDestroy(set);
    }
  }
  if (objects) g_fc->FcObjectSetDestroy(objects);
  if (pattern) g_fc->FcPatternDestroy(pattern);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace qelm
