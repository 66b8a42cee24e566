#include "library/exp_file.h"

#include <cstdio>
#include <cstring>

#include "platform/title_path.h"

namespace qelm {

// Placeholder: plain files only, until the file layer is built.
struct FastFile {
  std::FILE* f;
};
struct ExpFile {
  FastFile* fast;
};

FastFile* OpenFastFile(const char* path) {
  std::FILE* f = std::fopen(ResolveTitlePath(path).c_str(), "rb");
  return f ? new FastFile{f} : nullptr;
}
int CloseFastFile(FastFile* file) {
  if (!file) return 0;
  std::fclose(file->f);
  delete file;
  return 1;
}
int ReadFastFile(FastFile* file, void* buffer, uint32_t count, uint32_t* bytes_read) {
  if (!file) return 0;
  size_t n = std::fread(buffer, 1, count, file->f);
  if (bytes_read) *bytes_read = static_cast<uint32_t>(n);
  return 1;
}
int32_t SeekFastFile(FastFile* file, int32_t distance, int method) {
  if (!file || std::fseek(file->f, distance, method) != 0) return -1;
  return static_cast<int32_t>(std::ftell(file->f));
}
uint8_t ReadFastByte(FastFile* file) {
  uint8_t v = 0;
  ReadFastFile(file, &v, 1, nullptr);
  return v;
}
uint16_t ReadFastWord(FastFile* file) {
  uint8_t b[2] = {};
  ReadFastFile(file, b, 2, nullptr);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
float ReadFastFloat(FastFile* file) {
  float v = 0;
  ReadFastFile(file, &v, 4, nullptr);
  return v;
}

ExpFile* OpenExpFile(const char* path) {
  FastFile* fast = OpenFastFile(path);
  return fast ? new ExpFile{fast} : nullptr;
}
int CloseExpFile(ExpFile* file) {
  if (!file) return 0;
  CloseFastFile(file->fast);
  delete file;
  return 1;
}
int32_t GetExpFileSize(ExpFile* file) {
  if (!file) return -1;
  long here = std::ftell(file->fast->f);
  std::fseek(file->fast->f, 0, SEEK_END);
  long size = std::ftell(file->fast->f);
  std::fseek(file->fast->f, here, SEEK_SET);
  return static_cast<int32_t>(size);
}
int32_t SeekExpFile(ExpFile* file, int32_t distance, int method) {
  return file ? SeekFastFile(file->fast, distance, method) : -1;
}
int ReadExpFile(ExpFile* file, void* buffer, uint32_t count, uint32_t* bytes_read) {
  return file && buffer ? ReadFastFile(file->fast, buffer, count, bytes_read) : 0;
}

}  // namespace qelm
