#include "library/plain_file.h"

#include <sys/stat.h>

namespace qelm {

std::FILE* OpenPlainFile(const std::string& host_path, const char* mode) {
  // Whatever exists under the name must be a regular file before it is
  // opened: opening a pipe would wait for its other end.
  struct stat st;
  if (::stat(host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  std::FILE* file = std::fopen(host_path.c_str(), mode);
  if (!file) return nullptr;
  if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace qelm
