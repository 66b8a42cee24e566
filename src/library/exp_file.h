// The open-file objects of the file layer. A FastFile reads a plain file or
// an archive member in place; an ExpFile expands a compressed file whole into
// memory and reads from there, and otherwise reads through a FastFile.
// Paths are title paths (Shift-JIS, Windows separators).
#pragma once

#include <cstdint>

namespace qelm {

struct FastFile;
struct ExpFile;

enum SeekMethod { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

FastFile* OpenFastFile(const char* path);
int CloseFastFile(FastFile* file);
int ReadFastFile(FastFile* file, void* buffer, uint32_t count, uint32_t* bytes_read);
int32_t SeekFastFile(FastFile* file, int32_t distance, int method);
uint8_t ReadFastByte(FastFile* file);
uint16_t ReadFastWord(FastFile* file);
float ReadFastFloat(FastFile* file);
// The member size or the plain file's size; -1 for no file.
int64_t GetFastFileSize(FastFile* file);
// The bytes a read from the current position can still return (0 at or past
// the end); 0 for no file.
uint64_t FastFileBytesLeft(FastFile* file);

ExpFile* OpenExpFile(const char* path);
int CloseExpFile(ExpFile* file);
int32_t GetExpFileSize(ExpFile* file);
int32_t SeekExpFile(ExpFile* file, int32_t distance, int method);
int ReadExpFile(ExpFile* file, void* buffer, uint32_t count, uint32_t* bytes_read);
// The bytes a read from the current position can still return; 0 for none.
uint64_t ExpFileBytesLeft(ExpFile* file);

}  // namespace qelm
