// The byte-string (str) and Shift-JIS (mbs) builtins, sprintf and atoi. Every
// destination is the caller's buffer: a result that would run past the end of
// script memory is not written, and the builtin gives 0.
#include <string>

#include "library/general_families.h"
#include "library/script_text.h"
#include "library/slot_format.h"
#include "platform/sjis.h"

namespace qelm {

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The characters of a Shift-JIS text: a double-byte character as its 16-bit
// code (lead byte high), a single byte as itself.
struct SjisReader {
  std::string_view text;
  size_t i = 0;
  bool Done() const { return i >= text.size(); }
  uint32_t Next() {
    const size_t n = SjisCharLength(text, i);
    uint32_t code = static_cast<uint8_t>(text[i]);
    if (n == 2) code = code << 8 | static_cast<uint8_t>(text[i + 1]);
    i += n;
    return code;
  }
};

uint32_t FoldAscii(uint32_t code) { return code < 0x100 ? AsciiLower(static_cast<uint8_t>(code)) : code; }

int CompareSjis(std::string_view a, std::string_view b, bool fold) {
  SjisReader x{a}, y{b};
  while (!x.Done() && !y.Done()) {
    uint32_t cx = x.Next(), cy = y.Next();
    if (fold) {
      cx = FoldAscii(cx);
      cy = FoldAscii(cy);
    }
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return x.Done() ? (y.Done() ? 0 : -1) : 1;
}

// The locale-aware order of the titles' platform, as far as it concerns the
// characters titles compare: symbols sort before digits and digits before
// letters; letters compare without regard to case first, and only texts that
// are otherwise equal are told apart by case (lower case first); "-" and "'"
// count only when nothing else differs. Double-byte characters follow in
// code order.
struct CollationKey {
  int primary = 0;
  int tertiary = 0;
};
CollationKey Collate(uint32_t code) {
  if (code >= 0x100) return {0x40000 + static_cast<int>(code), 0};
  const uint8_t c = static_cast<uint8_t>(code);
  if (c >= 'a' && c <= 'z') return {0x30000 + c, 0};
  if (c >= 'A' && c <= 'Z') return {0x30000 + (c + 32), 1};
  if (c >= '0' && c <= '9') return {0x20000 + c, 0};
  if (c >= 0x80) return {0x38000 + c, 0};  // single-byte katakana after the Latin letters
  return {0x10000 + c, 0};
}
bool IsIgnorable(uint32_t code) { return code == '-' || code == '\''; }

int CompareLocale(std::string_view a, std::string_view b, bool ignore_case) {
  SjisReader x{a}, y{b};
  int tie = 0;
  for (;;) {
    while (!x.Done() && IsIgnorable(SjisReader{x}.Next())) x.Next();
    while (!y.Done() && IsIgnorable(SjisReader{y}.Next())) y.Next();
    if (x.Done() || y.Done()) break;
    const CollationKey kx = Collate(x.Next()), ky = Collate(y.Next());
    if (kx.primary != ky.primary) return kx.primary < ky.primary ? -1 : 1;
    if (!ignore_case && !tie && kx.tertiary != ky.tertiary) tie = kx.tertiary < ky.tertiary ? -1 : 1;
  }
  if (!x.Done()) return 1;
  if (!y.Done()) return -1;
  if (tie) return tie;
  // Equal but for "-" and "'": fall back on the plain order.
  return ignore_case ? Sign(SjisCompareNoCase(a, b)) : Sign(a.compare(b));
}

std::optional<std::string_view> Text(const BuiltinArgs& a, int slot) { return ScriptText(a.U(slot)); }

// Writes text at the address of slot `slot` and gives that address, or 0.
uint32_t Give(const BuiltinArgs& a, int slot, std::string_view text) {
  return WriteScriptText(a.U(slot), text) ? a.U(slot) : 0;
}

uint32_t Copy(const BuiltinArgs& a) {
  const auto src = Text(a, 1);
  return src ? Give(a, 0, *src) : 0;
}

uint32_t Concat(const BuiltinArgs& a) {
  const auto dst = Text(a, 0);
  const auto src = Text(a, 1);
  if (!dst || !src) return 0;
  return WriteScriptText(a.U(0) + static_cast<uint32_t>(dst->size()), *src) ? a.U(0) : 0;
}

// Changes the bytes of the text in place: byte-wise (str) or skipping the
// trail bytes of double-byte characters (mbs).
template <uint8_t (*Change)(uint8_t), bool kSkipDoubleByte>
uint32_t ChangeCase(const BuiltinArgs& a) {
  const auto text = Text(a, 0);
  if (!text) return 0;
  uint8_t* p = Mem().Span(a.U(0), text->size());
  for (size_t i = 0; i < text->size();) {
    const size_t n = kSkipDoubleByte ? SjisCharLength(*text, i) : 1;
    if (n == 1) p[i] = Change(p[i]);
    i += n;
  }
  return a.U(0);
}

uint32_t MbsLen(const BuiltinArgs& a) {
  const auto text = Text(a, 0);
  return text ? SjisCharCount(*text) : 0;
}

template <bool kFold>
uint32_t MbsCompare(const BuiltinArgs& a) {
  const auto x = Text(a, 0), y = Text(a, 1);
  if (!x || !y) return 0;
  return static_cast<uint32_t>(CompareSjis(*x, *y, kFold));
}

uint32_t MbsCut(const BuiltinArgs& a) {
  const auto src = Text(a, 1);
  if (!src) return 0;
  const int32_t start = a.I(2) < 0 ? 0 : a.I(2), count = a.I(3);
  SjisReader r{*src};
  for (int32_t i = 0; i < start && !r.Done(); ++i) r.Next();
  const size_t from = r.i;
  for (int32_t i = 0; i < count && !r.Done(); ++i) r.Next();
  return Give(a, 0, src->substr(from, r.i - from));
}

uint32_t MbsChr(const BuiltinArgs& a) {
  const auto text = Text(a, 0);
  if (!text) return 0;
  const uint32_t wanted = a.U(1) & 0xFFFF;
  if (wanted == 0) return a.U(0) + static_cast<uint32_t>(text->size());
  for (SjisReader r{*text}; !r.Done();) {
    const size_t at = r.i;
    if (r.Next() == wanted) return a.U(0) + static_cast<uint32_t>(at);
  }
  return 0;
}

uint32_t StrLen(const BuiltinArgs& a) {
  const auto text = Text(a, 0);
  return text ? static_cast<uint32_t>(text->size()) : 0;
}

template <bool kIgnoreCase>
uint32_t StrCompare(const BuiltinArgs& a) {
  const auto x = Text(a, 0), y = Text(a, 1);
  if (!x || !y) return 0;
  return static_cast<uint32_t>(CompareLocale(*x, *y, kIgnoreCase));
}

// A negative start or count gives an empty text: nothing before the source
// is ever read.
uint32_t StrCut(const BuiltinArgs& a) {
  const auto src = Text(a, 1);
  if (!src) return 0;
  const int32_t start = a.I(2), count = a.I(3);
  if (start < 0 || count < 0 || static_cast<size_t>(start) > src->size()) return Give(a, 0, "");
  return Give(a, 0, src->substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

uint32_t StrChr(const BuiltinArgs& a) {
  const auto text = Text(a, 0);
  if (!text) return 0;
  const char wanted = static_cast<char>(a.U(1));
  const size_t at = wanted == 0 ? text->size() : text->find(wanted);
  return at == std::string_view::npos ? 0 : a.U(0) + static_cast<uint32_t>(at);
}

// Formats into the destination, cut (on a character boundary) to what fits in
// script memory; the number of characters written.
uint32_t Sprintf(const BuiltinArgs& a) {
  const auto format = Text(a, 1);
  const uint64_t room = ScriptRoom(a.U(0));
  if (!format || room == 0) return 0;
  const size_t max_bytes = static_cast<size_t>(std::min<uint64_t>(room - 1, 0x7FFFFFFF));
  const std::string out = FormatSlots(std::string(*format).c_str(), a, 2, max_bytes);
  return WriteScriptText(a.U(0), out) ? SjisCharCount(out) : 0;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading white space, a sign, decimal digits; wraps in 32 bits.
uint32_t Atoi(const BuiltinArgs& a) {
  const auto text = Text(a, 0);
  if (!text) return 0;
  size_t i = 0;
  while (i < text->size() && IsSpace((*text)[i])) ++i;
  bool negative = false;
  if (i < text->size() && ((*text)[i] == '-' || (*text)[i] == '+')) negative = (*text)[i++] == '-';
  uint32_t value = 0;
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>((*text)[i] - '0');
  return negative ? 0u - value : value;
}

}  // namespace

void InstallStringBuiltins() {
  SetHandlersByName({{"mbslen", MbsLen},
                     {"mbscpy", Copy},
                     {"mbscat", Concat},
                     {"mbscmp", MbsCompare<false>},
                     {"mbscmpi", MbsCompare<true>},
                     {"mbslwr", ChangeCase<AsciiLower, true>},
                     {"mbsupr", ChangeCase<AsciiUpper, true>},
                     {"mbscut", MbsCut},
                     {"mbschr", MbsChr},
                     {"strlen", StrLen},
                     {"strcpy", Copy},
                     {"strcat", Concat},
                     {"strcmp", StrCompare<false>},
                     {"strcmpi", StrCompare<true>},
                     {"strlwr", ChangeCase<AsciiLower, false>},
                     {"strupr", ChangeCase<AsciiUpper, false>},
                     {"strcut", StrCut},
                     {"strchr", StrChr},
                     {"sprintf", Sprintf},
                     {"atoi", Atoi}});
}

}  // namespace qelm
