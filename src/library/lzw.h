// LZW-compressed files. Layout:
//
//   0   4   magic: the bytes "zeb" and a zero byte
//   4   4   expanded size in bytes, big-endian
//   8   ... code stream: codes packed most significant bit first, each as
//           wide as the current code width (9 bits after every reset); the
//           last byte is padded with zero bits
//
// Codes 0..255 are literal bytes, 256 ends the stream, 257 widens the codes
// by one bit, 258 empties the dictionary, 259 and up are dictionary strings.
#pragma once

#include <cstdint>

namespace qelm {

struct FastFile;
struct BitReader;
struct BitWriter;

inline constexpr uint32_t kCompressedMagic = 0x7A656200u;  // "zeb\0", first byte most significant
inline constexpr uint32_t kLzwEndCode = 256;
inline constexpr uint32_t kLzwWidenCode = 257;
inline constexpr uint32_t kLzwFlushCode = 258;
inline constexpr uint32_t kLzwFirstCode = 259;
inline constexpr uint32_t kLzwMaxCode = 32767;      // the compressor flushes past it
inline constexpr uint32_t kLzwTableSize = 35023;    // dictionary entries (a prime)
inline constexpr uint32_t kLzwIoBufferSize = 16384; // files are read and written in blocks this size

// A buffered reader of the bits of a data file (opened with OpenFastFile).
BitReader* OpenBitReader(const char* path);
int CloseBitReader(BitReader* reader);
// Frees the reader and hands back its file, positioned at its start.
FastFile* ReleaseBitReaderFile(BitReader* reader);
// Reads n bits (1..32), the first one most significant. 0 when the data ends
// (or a read fails) before n bits are read, else 1.
int ReadBits(BitReader* reader, uint32_t* value, int n);

// A buffered writer of a new file. It writes to a temporary file beside the
// path, which replaces the file at the path only when the writer closes
// without a failure.
BitWriter* CreateBitWriter(const char* path);
// Appends the low n bits (1..32) of value, most significant first. 0 when a
// block write fails; the writer then stays failed and writes nothing more.
int WriteBits(BitWriter* writer, uint32_t value, int n);
// True once any write of this writer has failed.
bool BitWriterFailed(const BitWriter* writer);
// Pads and writes the last bytes, closes the file and puts it in place; 0
// when a write, the close or the replacement fails (the previous file, if
// any, is then kept).
int CloseBitWriter(BitWriter* writer);

// Writes the code stream of data[0..length). 0 for no writer, no data,
// length 0 or no dictionary, else 1.
int LzwCompress(BitWriter* writer, const uint8_t* data, uint32_t length);
// Expands the code stream into buffer[0..length). 1 when the stream ends
// (with its end code, or early: the rest of the buffer is left as it was);
// 0 for a corrupt stream (output past the buffer, a bad code, a dictionary
// overflow) or no dictionary.
int LzwExpand(BitReader* reader, uint8_t* buffer, uint32_t length);

// Writes a compressed file holding data[0..length). 1 only when every write
// succeeded, the compression succeeded and the file closed cleanly; a length
// of 0 leaves the 8 header bytes and gives 0.
int SaveCompressedFile(const char* path, const uint8_t* data, uint32_t length);

}  // namespace qelm
