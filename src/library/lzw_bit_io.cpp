// The buffered bit reader and writer of compressed files.
#include <cstring>
#include <new>

#include "host/error_box.h"
#include "library/exp_file.h"
#include "library/lzw_bit_io.h"
#include "platform/replacing_file.h"
#include "platform/title_path.h"

namespace qelm {

// Overwrites the whole buffer, so it may run only once index has reached valid. A short read is no
// failure: valid records how many bytes came.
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

// Bits still buffered are lost with the reader, so the file goes back to its start for the next
// user.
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

// The buffer is emptied even after a failure, so Write, which goes on storing bytes, never indexes
// past its end. Only the first failure shows a box.
bool BitWriter::Flush() {
  const bool ok = !failed && file->Write(buffer, filled);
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
  writer->file = new (std::nothrow) ReplacingFile(ResolveTitlePath(path));
  if (!writer->file || !writer->file->IsOpen()) {
    ErrorBox(2, "ファイルの作成に失敗しました FILE - %s", path);
    delete writer->file;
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

// Frees the writer whatever the result, so the pointer is dead after this call.
int CloseBitWriter(BitWriter* writer) {
  if (!writer) return 0;
  if (writer->count > 0) {
    // Moves the leftover bits to the top of a last byte: with count 3 and bits 101, the shift by 5
    // gives 10100000. There is room for it, since Write flushes as soon as the buffer is full.
    writer->buffer[writer->filled++] = static_cast<uint8_t>(writer->bits << (8 - writer->count));
    writer->count = 0;
  }
  // Remembered so that a failure flagged earlier brings up no second box here.
  const bool failed_before = writer->failed;
  bool ok = !failed_before && writer->file->Write(writer->buffer, writer->filled);
  ok = ok && writer->file->Commit();  // a failed writer leaves the previous file
  if (!ok && !failed_before) ErrorBox(2, "ファイルの書き込みに失敗しました");
  delete writer->file;
  delete writer;
  return ok ? 1 : 0;
}

}  // namespace qelm
