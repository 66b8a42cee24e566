// ExpFile: a compressed file expanded whole into memory, or any other file
// read through a FastFile.
#include "library/exp_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/error_box.h"
#include "library/lzw.h"

namespace qelm {

struct ExpFile {
  int32_t in_memory = 0;      // 1 when the file was compressed and is held expanded
  uint8_t* data = nullptr;    // the expanded bytes (calloc'd)
  int32_t position = 0;
  int32_t size = 0;
  FastFile* fast = nullptr;   // the stream (when not in memory)

  ~ExpFile() {
    std::free(data);
    CloseFastFile(fast);
  }
};

namespace {
// Expands the rest of a compressed file (after its magic) into the record.
bool ExpandInto(ExpFile* file, BitReader* reader) {
  uint32_t size = 0;
  // The size must be representable as a position.
  if (!ReadBits(reader, &size, 32) || size > INT32_MAX) return false;
  file->data = static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(size, 1), 1));
  if (!file->data || !LzwExpand(reader, file->data, size)) return false;
  file->in_memory = 1;
  file->size = static_cast<int32_t>(size);
  return true;
}
}  // namespace

ExpFile* OpenExpFile(const char* path) {
  auto* file = new (std::nothrow) ExpFile;
  if (!file) {
    ErrorBox(2, "OpenExpFile : メモリ不足です。");
    return nullptr;
  }
  BitReader* reader = OpenBitReader(path);
  if (!reader) {
    delete file;
    return nullptr;
  }
  uint32_t magic = 0;
  if (!ReadBits(reader, &magic, 32) || magic != kCompressedMagic) {
    // Not compressed: read the same file as a stream from its start.
    file->fast = ReleaseBitReaderFile(reader);
    return file;
  }
  const bool expanded = ExpandInto(file, reader);
  CloseBitReader(reader);
  if (!expanded) {
    delete file;
    return nullptr;
  }
  return file;
}

int CloseExpFile(ExpFile* file) {
  if (!file) return 0;
  delete file;
  return 1;
}

int32_t GetExpFileSize(ExpFile* file) {
  if (!file) return -1;
  if (file->in_memory) return file->size;
  return static_cast<int32_t>(GetFastFileSize(file->fast));
}

int32_t SeekExpFile(ExpFile* file, int32_t distance, int method) {
  if (!file) return -1;
  if (!file->in_memory) return SeekFastFile(file->fast, distance, method);
  int64_t target;
  switch (method) {
    case kSeekBegin: target = distance; break;
    case kSeekCurrent: target = int64_t{file->position} + distance; break;
    case kSeekEnd: target = int64_t{file->size} + distance; break;
    default: return file->position;
  }
  if (target < 0 || target > file->size) return -1;
  file->position = static_cast<int32_t>(target);
  return file->position;
}

int ReadExpFile(ExpFile* file, void* buffer, uint32_t count, uint32_t* bytes_read) {
  if (!file || !buffer) return 0;
  if (!file->in_memory) return ReadFastFile(file->fast, buffer, count, bytes_read);
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, ExpFileBytesLeft(file)));
  std::memcpy(buffer, file->data + file->position, n);
  file->position += static_cast<int32_t>(n);
  if (bytes_read) *bytes_read = n;
  return 1;
}

uint64_t ExpFileBytesLeft(ExpFile* file) {
  if (!file) return 0;
  if (!file->in_memory) return FastFileBytesLeft(file->fast);
  return static_cast<uint64_t>(file->size - file->position);
}

}  // namespace qelm
