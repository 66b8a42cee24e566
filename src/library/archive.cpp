#include "library/archive.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/title_path.h"
#include "platform/sjis.h"

namespace qelm {

namespace {

bool ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The index and name block of one archive, unscrambled and checked: every
// name offset starts a name that ends inside the block.
struct ArchiveIndex {
  uint32_t count = 0;
  std::unique_ptr<uint32_t[]> words;  // 3 per entry: name offset, data offset, data size
  std::unique_ptr<char[]> names;

  std::string_view Name(uint32_t entry) const { return names.get() + words[3 * entry]; }
};

ArchiveLookup LoadIndex(int fd, uint64_t file_size, ArchiveIndex& index) {
  uint8_t header[kArchiveHeaderSize];
  if (!ReadAt(fd, header, sizeof header, 0) || std::memcmp(header, kArchiveMagic, sizeof kArchiveMagic) != 0)
    return ArchiveLookup::kUnreadable;
  ArchiveScrambler scrambler(Le32(header + 8));
  const uint32_t count = Le32(header + 12) ^ scrambler.Next();
  const uint32_t names_size = Le32(header + 16) ^ scrambler.Next();
  const uint64_t index_bytes = uint64_t{count} * kArchiveEntrySize;
  if (kArchiveHeaderSize + index_bytes + names_size > file_size) return ArchiveLookup::kUnreadable;

  index.count = count;
  index.words.reset(new (std::nothrow) uint32_t[uint64_t{count} * 3 + 1]);
  index.names.reset(new (std::nothrow) char[uint64_t{names_size} + 1]);
  if (!index.words || !index.names) return ArchiveLookup::kNoMemory;
  auto* raw = reinterpret_cast<uint8_t*>(index.words.get());
  if (!ReadAt(fd, raw, index_bytes, kArchiveHeaderSize) ||
      !ReadAt(fd, index.names.get(), names_size, kArchiveHeaderSize + index_bytes))
    return ArchiveLookup::kUnreadable;
  for (uint64_t i = 0; i < uint64_t{count} * 3; ++i) {
    uint32_t word;
    std::memcpy(&word, raw + 4 * i, 4);
    index.words[i] = Le32(reinterpret_cast<const uint8_t*>(&word)) ^ scrambler.Next();
  }

  // Names must end inside the block: no offset may lie past its last zero.
  const void* last_zero = memrchr(index.names.get(), 0, names_size);
  const uint32_t names_end =
      last_zero ? static_cast<uint32_t>(static_cast<const char*>(last_zero) - index.names.get()) + 1 : 0;
  for (uint32_t i = 0; i < count; ++i)
    if (index.words[3 * i] >= names_end) return ArchiveLookup::kUnreadable;
  return ArchiveLookup::kFound;
}

// Binary search over the sorted entries. An archive whose writer sorted the
// names by another case-blind order (where "_" and other marks fall between
// digits and letters differently) would hide some members from it, so a
// miss is confirmed by a walk over every entry; -1 when the name is absent.
int64_t SearchIndex(const ArchiveIndex& index, std::string_view member) {
  int64_t low = 0, high = int64_t{index.count} - 1;
  while (high >= low) {
    const int64_t middle = (low + high) / 2;
    const int order = CompareMemberNames(member, index.Name(static_cast<uint32_t>(middle)));
    if (order < 0)
      high = middle - 1;
    else if (order > 0)
      low = middle + 1;
    else
      return middle;
  }
  for (uint32_t i = 0; i < index.count; ++i)
    if (CompareMemberNames(member, index.Name(i)) == 0) return i;
  return -1;
}

std::string WithSeparators(std::string_view name, char separator) {
  std::string out(name);
  for (size_t pos : TitleSeparatorPositions(name)) out[pos] = separator;
  return out;
}

}  // namespace

int CompareMemberNames(std::string_view a, std::string_view b) { return SjisCompareNoCase(a, b); }

ArchiveLookup FindArchiveMember(int fd, uint64_t file_size, std::string_view member, ArchiveMember* out) {
  ArchiveIndex index;
  const ArchiveLookup loaded = LoadIndex(fd, file_size, index);
  if (loaded != ArchiveLookup::kFound) return loaded;

  int64_t entry = SearchIndex(index, member);
  if (entry < 0 && !TitleSeparatorPositions(member).empty()) {
    entry = SearchIndex(index, WithSeparators(member, '\\'));
    if (entry < 0) entry = SearchIndex(index, WithSeparators(member, '/'));
  }
  if (entry < 0) return ArchiveLookup::kNotFound;

  const uint32_t offset = index.words[3 * entry + 1], size = index.words[3 * entry + 2];
  if (uint64_t{offset} + size > file_size) return ArchiveLookup::kBadOffset;
  *out = {offset, size};
  return ArchiveLookup::kFound;
}

}  // namespace qelm
