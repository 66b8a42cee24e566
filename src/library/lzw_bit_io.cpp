// The buffered bit reader and writer of compressed files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/error_box.h"
#include "core/title_path.h"
#include "library/exp_file.h"
#include "library/lzw_bit_io.h"

namespace qelm {

bool BitReader::Refill() {
  uint32_t got = 0;
  if (!ReadFastFile(file, buffer, kLzwIoBufferSize, &got) || got == 0) return false;
  valid = got;
  index = 0;
  return true;
}

BitReader* OpenBitReader(const char* path) {
  FastFile* file = OpenFastFile(path);
  if (!file) return nullptr;
  auto* reader = new (std::nothrow) BitReader;
  if (!reader) {
    ErrorBox(2, "ファイル入力バッファのメモリ確保に失敗しました");
    CloseFastFile(file);
    return nullptr;
  }
  reader->file = file;
  return reader;
}

FastFile* ReleaseBitReaderFile(BitReader* reader) {
  if (!reader) return nullptr;
  FastFile* file = reader->file;
  delete reader;
  SeekFastFile(file, 0, kSeekBegin);
  return file;
}

int CloseBitReader(BitReader* reader) {
  if (!reader) return 0;
  CloseFastFile(ReleaseBitReaderFile(reader));
  return 1;
}

int ReadBits(BitReader* reader, uint32_t* value, int n) {
  if (!reader || !value || n < 1 || n > 32) return 0;
  return reader->Read(*value, n) ? 1 : 0;
}

namespace {
bool WriteAll(int fd, const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool BitWriter::Flush() {
  const bool ok = !failed && WriteAll(fd, buffer, filled);
  if (!ok && !failed) ErrorBox(2, "ビットデータの書き込みに失敗しました");
  if (!ok) failed = true;
  std::memset(buffer, 0, sizeof buffer);
  filled = 0;
  return ok;
}

BitWriter* CreateBitWriter(const char* path) {
  auto* writer = new (std::nothrow) BitWriter;
  if (!writer) {
    ErrorBox(2, "ファイル出力バッファのメモリ確保に失敗しました");
    return nullptr;
  }
  if (!path) path = "";
  writer->fd = open(ResolveTitlePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (writer->fd < 0) {
    ErrorBox(2, "ファイルの作成に失敗しました FILE - %s", path);
    delete writer;
    return nullptr;
  }
  return writer;
}

int WriteBits(BitWriter* writer, uint32_t value, int n) {
  if (!writer || n < 1 || n > 32) return 0;
  return writer->Write(value, n) ? 1 : 0;
}

bool BitWriterFailed(const BitWriter* writer) { return !writer || writer->failed; }

int CloseBitWriter(BitWriter* writer) {
  if (!writer) return 0;
  if (writer->count > 0) {
    writer->buffer[writer->filled++] = static_cast<uint8_t>(writer->bits << (8 - writer->count));
    writer->count = 0;
  }
  bool ok = !writer->failed && WriteAll(writer->fd, writer->buffer, writer->filled);
  ok = close(writer->fd) == 0 && ok;
  if (!ok && !writer->failed) ErrorBox(2, "ファイルの書き込みに失敗しました");
  delete writer;
  return ok ? 1 : 0;
}

}  // namespace qelm
