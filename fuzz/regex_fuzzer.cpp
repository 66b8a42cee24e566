// libFuzzer target of the regular-expression engine: the input is a flags
// byte, a pattern, a zero byte and a subject. Pattern and subject are kept
// short: a backtracking search may take time exponential in them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "library/regex_engine.h"

namespace {

constexpr size_t kMaxPattern = 128;
constexpr size_t kMaxSubject = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t flags = data[0] & 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t zero = rest.find('\0');
  const std::string_view pattern = rest.substr(0, zero);
  const std::string_view subject = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
  if (pattern.size() > kMaxPattern || subject.size() > kMaxSubject) return 0;
  std::unique_ptr<qelm::RegexNfa> nfa = qelm::CompileRegex(pattern);
  if (!nfa) return 0;
  std::vector<qelm::RegexSpan> spans;
  qelm::RegexMatch(*nfa, subject, flags, spans);
  return 0;
}
