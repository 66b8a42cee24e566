// A small writer of packed archives for test and benchmark fixtures, with the
// scrambler the runtime reads them with. The raw form lets a test lay out
// inconsistent headers and indexes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "library/archive.h"

namespace qelm::test {

struct PackMember {
  std::string name;  // Shift-JIS, "\" or "/" separators
  std::string data;
};

struct PackIndexEntry {
  uint32_t name_offset, data_offset, data_size;
};

inline void AppendLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// Header, index and name block with exactly the given values, then `tail`.
inline std::string EncodePackArchive(uint32_t seed, uint32_t count, uint32_t names_size,
                                     const std::vector<PackIndexEntry>& entries, const std::string& names,
                                     const std::string& tail) {
  ArchiveScrambler scrambler(seed);
  std::string out(kArchiveMagic, sizeof kArchiveMagic);
  AppendLe32(out, seed);
  AppendLe32(out, count ^ scrambler.Next());
  AppendLe32(out, names_size ^ scrambler.Next());
  for (const PackIndexEntry& e : entries) {
    AppendLe32(out, e.name_offset ^ scrambler.Next());
    AppendLe32(out, e.data_offset ^ scrambler.Next());
    AppendLe32(out, e.data_size ^ scrambler.Next());
  }
  return out + names + tail;
}

// A well-formed archive of the members, sorted as the lookup expects unless
// `keep_order` is set (the index then lists them as given).
inline std::string BuildPackArchive(std::vector<PackMember> members, uint32_t seed = 0x5EED1234u,
                                    bool keep_order = false) {
  if (!keep_order)
    std::sort(members.begin(), members.end(),
              [](const PackMember& a, const PackMember& b) { return CompareMemberNames(a.name, b.name) < 0; });
  std::string names, data;
  std::vector<PackIndexEntry> entries;
  for (const PackMember& m : members) {
    entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(data.size()),
                       static_cast<uint32_t>(m.data.size())});
    names += m.name;
    names += '\0';
    data += m.data;
  }
  const uint32_t data_start =
      kArchiveHeaderSize + kArchiveEntrySize * static_cast<uint32_t>(entries.size()) + static_cast<uint32_t>(names.size());
  for (PackIndexEntry& e : entries) e.data_offset += data_start;
  return EncodePackArchive(seed, static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(names.size()), entries,
                           names, data);
}

}  // namespace qelm::test
