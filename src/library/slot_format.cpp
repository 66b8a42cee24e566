#include "library/slot_format.h"

namespace qelm {

// Placeholder until the formatter is built: the format text itself.
std::string FormatSlots(const char* format, const BuiltinArgs&, int, size_t max_bytes) {
  std::string out(format ? format : "");
  if (out.size() > max_bytes) out.resize(max_bytes);
  return out;
}

}  // namespace qelm
