#include "library/plain_file.h"

#include <sys/stat.h>

namespace qelm {

std::FILE* OpenPlainFile(const std::string& host_path, const char* mode) {
  std::FILE* file = std::fopen(host_path.c_str(), mode);
  if (!file) return nullptr;
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace qelm
