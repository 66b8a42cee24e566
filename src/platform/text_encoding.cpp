#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace qelm {

namespace {
// Text of ASCII bytes only is the same in both encodings (CP932 keeps 0x5C
// and 0x7E as backslash and tilde); it needs no converter, whose first use
// loads the system's CP932 module.
bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Convert(const char* to, const char* from, std::string_view in) {
  if (IsAscii(in)) return std::string(in);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 8);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen with 4x room
    // An invalid or incomplete sequence: skip one byte and go on.
    ++src;
    --src_left;
  }
  out.resize(out.size() - dst_left);
  iconv_close(cd);
  return out;
}
}  // namespace

std::string SjisToUtf8(std::string_view sjis) { return Convert("UTF-8", "CP932", sjis); }
std::string Utf8ToSjis(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8); }

const char* SjisLiteral(const char* utf8) {
  static std::mutex lock;
  static std::map<const char*, std::unique_ptr<std::string>> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = cache[utf8];
  if (!slot) slot = std::make_unique<std::string>(Utf8ToSjis(utf8));
  return slot->c_str();
}

}  // namespace qelm
