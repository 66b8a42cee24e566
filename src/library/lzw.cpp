// The LZW compressor and expander: variable code width from 9 to 15 bits,
// with codes for the end of the stream, a width increase and a dictionary
// flush. Each compression or expansion has a dictionary of its own.
#include <memory>
#include <new>

#include "host/error_box.h"
#include "library/lzw.h"
#include "library/lzw_bit_io.h"

namespace qelm {

namespace {

constexpr int kFirstWidth = 9;
constexpr uint32_t kFirstWidthLimit = 511;  // the highest code 9 bits carry
constexpr int kMaxReadWidth = 32;           // what ReadBits can take

// The compressor's dictionary: one open-addressed table of
// (prefix code, character) -> code.
struct LzwDictionary {
  struct Entry {
    int32_t code;  // -1 when empty
    uint32_t key;  // prefix code << 8 | character
  };
  Entry entries[kLzwTableSize];
  uint32_t next_code;
  int width;
  uint32_t width_limit;

  void Reset() {
    for (Entry& e : entries) e.code = -1;
    next_code = kLzwFirstCode;
    width = kFirstWidth;
    width_limit = kFirstWidthLimit;
  }

  // The index holding (prefix, character), or the empty index where it goes.
  uint32_t FindChild(uint32_t prefix, uint8_t character) const {
    int32_t index = static_cast<int32_t>(prefix ^ (uint32_t{character} << 7));
    const int32_t step = index == 0 ? 1 : static_cast<int32_t>(kLzwTableSize) - index;
    const uint32_t key = prefix << 8 | character;
    for (;;) {
      const Entry& e = entries[index];
      if (e.code == -1 || e.key == key) return static_cast<uint32_t>(index);
      index -= step;
      if (index < 0) index += static_cast<int32_t>(kLzwTableSize);
    }
  }
};

std::unique_ptr<LzwDictionary> AllocLzwDictionary() {
  std::unique_ptr<LzwDictionary> dict(new (std::nothrow) LzwDictionary);
  if (!dict) ErrorBox(2, "辞書オブジェクトの作成に失敗しました。");
  return dict;
}

// The expander's dictionary, indexed by code: each string is its prefix's
// string followed by one character, and its length is kept so that a string
// can be written straight into the output from its end.
struct LzwDecodeTable {
  uint16_t prefix[kLzwTableSize];
  uint16_t length[kLzwTableSize];
  uint8_t character[kLzwTableSize];
};

std::unique_ptr<LzwDecodeTable> AllocLzwDecodeTable() {
  std::unique_ptr<LzwDecodeTable> table(new (std::nothrow) LzwDecodeTable);
  if (!table) {
    ErrorBox(2, "辞書オブジェクトの作成に失敗しました。");
    return table;
  }
  for (uint32_t c = 0; c < 256; ++c) table->length[c] = 1;
  return table;
}

// Writes the string of `code` (a literal or a defined code) at out[0..len)
// and returns its first character.
uint8_t WriteString(const LzwDecodeTable& t, uint32_t code, uint8_t* out) {
  uint8_t* p = out + t.length[code];
  while (code >= kLzwFirstCode) {
    *--p = t.character[code];
    code = t.prefix[code];
  }
  *--p = static_cast<uint8_t>(code);
  return static_cast<uint8_t>(code);
}

enum class BlockEnd { kComplete, kFlush, kCorrupt };

// Expands one block: from a dictionary reset to the end code, a flush code,
// or the end of the data.
BlockEnd ExpandBlock(BitReader& reader, LzwDecodeTable& t, uint8_t* buffer, uint32_t length, uint32_t& pos) {
  uint32_t next_code = kLzwFirstCode;
  int width = kFirstWidth;
  uint32_t code;
  if (!reader.Read(code, width) || code == kLzwEndCode) return BlockEnd::kComplete;
  if (code > kLzwEndCode || pos >= length) return BlockEnd::kCorrupt;
  buffer[pos++] = static_cast<uint8_t>(code);
  uint32_t old_code = code;
  uint8_t last_character = static_cast<uint8_t>(code);

  for (;;) {
    if (!reader.Read(code, width) || code == kLzwEndCode) return BlockEnd::kComplete;
    if (code == kLzwWidenCode) {
      if (++width > kMaxReadWidth) return BlockEnd::kCorrupt;
      continue;
    }
    if (code == kLzwFlushCode) return BlockEnd::kFlush;
    if (code > next_code || next_code >= kLzwTableSize) return BlockEnd::kCorrupt;

    if (code == next_code) {
      // The string being defined by this very code: the old string and its
      // own first character.
      const uint32_t n = t.length[old_code] + 1u;
      if (n > length - pos) return BlockEnd::kCorrupt;
      last_character = WriteString(t, old_code, buffer + pos);
      buffer[pos + n - 1] = last_character;
      pos += n;
    } else {
      const uint32_t n = t.length[code];
      if (n > length - pos) return BlockEnd::kCorrupt;
      last_character = WriteString(t, code, buffer + pos);
      pos += n;
    }
    t.prefix[next_code] = static_cast<uint16_t>(old_code);
    t.character[next_code] = last_character;
    t.length[next_code] = static_cast<uint16_t>(t.length[old_code] + 1u);
    ++next_code;
    old_code = code;
  }
}

}  // namespace

int LzwCompress(BitWriter* writer, const uint8_t* data, uint32_t length) {
  if (!writer || !data || length == 0) return 0;
  std::unique_ptr<LzwDictionary> dict = AllocLzwDictionary();
  if (!dict) return 0;
  dict->Reset();
  uint32_t string_code = data[0];
  for (uint32_t i = 1; i < length; ++i) {
    const uint8_t c = data[i];
    LzwDictionary::Entry& e = dict->entries[dict->FindChild(string_code, c)];
    if (e.code != -1) {
      string_code = static_cast<uint32_t>(e.code);
      continue;
    }
    e = {static_cast<int32_t>(dict->next_code++), string_code << 8 | c};
    writer->Write(string_code, dict->width);
    string_code = c;
    if (dict->next_code > kLzwMaxCode) {
      writer->Write(kLzwFlushCode, dict->width);
      dict->Reset();
    } else if (dict->next_code > dict->width_limit) {
      writer->Write(kLzwWidenCode, dict->width);
      ++dict->width;
      dict->width_limit = dict->width_limit * 2 + 1;
    }
  }
  writer->Write(string_code, dict->width);
  writer->Write(kLzwEndCode, dict->width);
  return 1;
}

int LzwExpand(BitReader* reader, uint8_t* buffer, uint32_t length) {
  if (!reader || (!buffer && length > 0)) return 0;
  std::unique_ptr<LzwDecodeTable> table = AllocLzwDecodeTable();
  if (!table) return 0;
  uint32_t pos = 0;
  for (;;) {
    switch (ExpandBlock(*reader, *table, buffer, length, pos)) {
      case BlockEnd::kComplete: return 1;
      case BlockEnd::kCorrupt: return 0;
      case BlockEnd::kFlush: break;
    }
  }
}

int SaveCompressedFile(const char* path, const uint8_t* data, uint32_t length) {
  BitWriter* writer = CreateBitWriter(path);
  if (!writer) return 0;
  bool ok = WriteBits(writer, kCompressedMagic, 32) == 1;
  ok = WriteBits(writer, length, 32) == 1 && ok;
  const bool compressed = LzwCompress(writer, data, length) == 1;
  // A compression that broke off must not replace the previous file; an
  // empty one leaves its header.
  if (!compressed && length > 0) writer->failed = true;
  ok = compressed && !BitWriterFailed(writer) && ok;
  ok = CloseBitWriter(writer) == 1 && ok;
  return ok ? 1 : 0;
}

}  // namespace qelm
