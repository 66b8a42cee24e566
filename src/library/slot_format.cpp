#include "library/slot_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "library/script_text.h"

namespace qelm {

namespace {

// One conversion of the format: "%[flags][width][.precision][size]type".
struct Conversion {
  std::string flags;
  int width = -1;       // -1: none
  int precision = -1;   // -1: none
  bool wide = false;    // a 64-bit integer (ll, I64, q, j)
  bool half = false;    // a 16-bit integer (h)
  char type = 0;
};

// The largest width or precision a conversion takes.
constexpr int kMaxFieldNumber = 999999;

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

class SlotFormatter {
 public:
  // One byte more than asked is kept, so that the final cut can tell a
  // whole double-byte character at the end from half of one.
  SlotFormatter(const BuiltinArgs& args, int first_slot, size_t max_bytes)
      : args_(args), slot_(first_slot), max_bytes_(max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1) {}

  std::string Run(const char* format) {
    const char* p = format;
    while (*p && !Full()) {
      if (*p != '%') {
        Append(p, 1);
        ++p;
        continue;
      }
      if (p[1] == '%') {
        Append("%", 1);
        p += 2;
        continue;
      }
      const char* start = p;
      Conversion c;
      p = Parse(p + 1, c);
      if (!c.type) {  // an incomplete conversion is printed as written
        Append(start, static_cast<size_t>(p - start));
        continue;
      }
      Convert(c, std::string_view(start, static_cast<size_t>(p - start)));
    }
    return std::move(out_);
  }

 private:
  uint32_t NextWord() { return args_.U(slot_++); }
  uint64_t NextPair() {
    const uint64_t low = NextWord();
    return low | uint64_t{NextWord()} << 32;
  }
  bool Full() const { return out_.size() >= max_bytes_; }
  void Append(const char* s, size_t n) {
    if (n > max_bytes_ - out_.size()) n = max_bytes_ - out_.size();
    out_.append(s, n);
  }

  // A "*" width or precision takes its value from the next slot. Both kinds
  // stop at kMaxFieldNumber: a written number stops taking digits there, and
  // a slot's value is clamped to it (its sign kept, for left alignment).
  int Number(const char*& p) {
    if (*p == '*') {
      ++p;
      return std::clamp(static_cast<int32_t>(NextWord()), -kMaxFieldNumber, kMaxFieldNumber);
    }
    int n = 0;
    while (*p >= '0' && *p <= '9') {
      if (n < kMaxFieldNumber / 10 + 1) n = n * 10 + (*p - '0');
      ++p;
    }
    return n;
  }

  const char* Parse(const char* p, Conversion& c) {
    while (IsFlag(*p)) c.flags += *p++;
    if (*p == '*' || (*p >= '0' && *p <= '9')) {
      c.width = Number(p);
      if (c.width < 0) {  // a negative "*" width means left alignment
        c.flags += '-';
        c.width = -c.width;
      }
    }
    if (*p == '.') {
      ++p;
      c.precision = Number(p);
      if (c.precision < 0) c.precision = -1;
    }
    // Size prefixes of the titles' platform: l, h, L, z and t are 32-bit
    // there (long double is double); ll, I64, q and j are 64-bit.
    for (;;) {
      if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        c.wide = true;
        p += 3;
      } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
        p += 3;
      } else if (p[0] == 'l' && p[1] == 'l') {
        c.wide = true;
        p += 2;
      } else if (*p == 'q' || *p == 'j') {
        c.wide = true;
        ++p;
      } else if (*p == 'h') {
        c.half = true;
        ++p;
      } else if (*p == 'I' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 't' || *p == 'w') {
        ++p;
      } else {
        break;
      }
    }
    if (*p && std::strchr("diouxXcCeEfFgGaAspnS", *p)) c.type = *p++;
    return p;
  }

  std::string Spec(const Conversion& c, const char* size, char type) const {
    std::string s = "%" + c.flags;
    if (c.width >= 0) s += std::to_string(c.width);
    if (c.precision >= 0) s += "." + std::to_string(c.precision);
    return s + size + type;
  }

  template <class T>
  void Print(const std::string& spec, T value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
      Append(small, static_cast<size_t>(n));
      return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    Append(big.data(), static_cast<size_t>(n));
  }

  void Convert(const Conversion& c, std::string_view written) {
    switch (c.type) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (c.wide) {
          const uint64_t v = NextPair();
          if (c.type == 'd' || c.type == 'i') Print(Spec(c, "ll", c.type), static_cast<long long>(v));
          else Print(Spec(c, "ll", c.type), static_cast<unsigned long long>(v));
        } else {
          const uint32_t v = NextWord();
          const bool is_signed = c.type == 'd' || c.type == 'i';
          if (c.half && is_signed) Print(Spec(c, "", c.type), static_cast<int>(static_cast<int16_t>(v)));
          else if (c.half) Print(Spec(c, "", c.type), static_cast<unsigned>(static_cast<uint16_t>(v)));
          else if (is_signed) Print(Spec(c, "", c.type), static_cast<int>(v));
          else Print(Spec(c, "", c.type), static_cast<unsigned>(v));
        }
        break;
      case 'c': case 'C':
        Print(Spec(c, "", 'c'), static_cast<int>(static_cast<uint8_t>(NextWord())));
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
        const uint64_t bits = NextPair();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        Print(Spec(c, "", c.type), v);
        break;
      }
      case 'p': {  // a 32-bit address as eight upper-case hex digits
        Conversion hex = c;
        hex.precision = 8;
        Print(Spec(hex, "", 'X'), static_cast<unsigned>(NextWord()));
        break;
      }
      case 's': case 'S': {
        const std::optional<std::string_view> found = ScriptText(NextWord());
        const std::string_view text = found ? *found : std::string_view("(null)");
        if (c.width < 0 && c.precision < 0) {
          Append(text.data(), text.size());  // the common plain "%s"
        } else {
          // The text may be long: only the bytes the precision keeps are copied.
          const size_t keep = c.precision >= 0 ? std::min(text.size(), static_cast<size_t>(c.precision)) : text.size();
          Print(Spec(c, "", 's'), std::string(text.substr(0, keep)).c_str());
        }
        break;
      }
      case 'n':  // never stores through a script's pointer; the slot is consumed
        NextWord();
        break;
      default:
        Append(written.data(), written.size());
        break;
    }
  }

  const BuiltinArgs& args_;
  int slot_;
  size_t max_bytes_;
  std::string out_;
};

}  // namespace

std::string FormatSlots(const char* format, const BuiltinArgs& args, int first_slot, size_t max_bytes) {
  if (!format) return std::string();
  std::string out = SlotFormatter(args, first_slot, max_bytes).Run(format);
  out.resize(SjisPrefix(out, max_bytes).size());
  return out;
}

}  // namespace qelm
