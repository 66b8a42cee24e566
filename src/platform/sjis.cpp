#include "platform/sjis.h"

namespace qelm {

int SjisCompareNoCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  bool trail = false;  // both strings agree byte for byte up to i, so one state serves both
  for (; i < a.size() && i < b.size(); ++i) {
    uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    if (!trail) {
      x = AsciiLower(x);
      y = AsciiLower(y);
    }
    if (x != y) return x < y ? -1 : 1;
    trail = !trail && SjisIsLead(static_cast<uint8_t>(a[i]));
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {
template <uint8_t (*Fold)(uint8_t)>
std::string FoldCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    if (SjisIsLead(c)) {
      ++i;  // keep the trail byte as it is
      continue;
    }
    out[i] = static_cast<char>(Fold(c));
  }
  return out;
}
}  // namespace

std::string SjisLower(std::string_view s) { return FoldCase<AsciiLower>(s); }
std::string SjisUpper(std::string_view s) { return FoldCase<AsciiUpper>(s); }

}  // namespace qelm
