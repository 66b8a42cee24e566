/*
 * Turns script addresses into checked host pointers and steps through Shift-JIS text from its
 * start, since a trail byte seen alone can look like an ordinary character.
 */
#include "library/script_text.h"

#include "platform/sjis.h"

namespace qelm {

std::optional<std::string_view> ScriptText(ScriptAddr addr) {
  uint32_t length = 0;
  const char* p = Mem().String(addr, UINT32_MAX, &length);
  if (!p) return std::nullopt;
  // A view into script memory, not a copy: later script writes show through it.
  return std::string_view(p, length);
}

bool WriteScriptText(ScriptAddr dst, std::string_view text) {
  uint8_t* p = Mem().Span(dst, uint64_t{text.size()} + 1);
  if (!p) return false;
  // memmove: the text may be a view into the same script memory.
  std::memmove(p, text.data(), text.size());
  p[text.size()] = 0;
  return true;
}

uint64_t ScriptRoom(ScriptAddr addr) {
  const uint64_t end = Mem().CommittedEnd();
  // Testing the end first keeps the unsigned subtraction from wrapping.
  return (addr < ScriptMemory::kLowestAddress || addr >= end) ? 0 : end - addr;
}

size_t SjisCharLength(std::string_view text, size_t i) {
  return (SjisIsLead(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

std::string_view SjisPrefix(std::string_view text, size_t max_bytes) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = SjisCharLength(text, i);
    // With two double-byte characters and max_bytes 3, the second would end at 4, so 2 bytes are
    // kept.
    if (i + n > max_bytes) break;
    i += n;
  }
  return text.substr(0, i);
}

uint32_t SjisCharCount(std::string_view text) {
  uint32_t count = 0;
  for (size_t i = 0; i < text.size(); i += SjisCharLength(text, i)) ++count;
  return count;
}

}  // namespace qelm
