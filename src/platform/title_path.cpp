/*
 * Decodes to UTF-8 before replacing backslashes, because a Shift-JIS trail byte can be 0x5C.
 */
#include "platform/title_path.h"

#include "platform/text_encoding.h"

namespace qelm {

std::string ResolveTitlePath(std::string_view sjis_path) {
  std::string path = SjisToUtf8(sjis_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace qelm
