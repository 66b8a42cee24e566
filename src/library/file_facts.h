// What the file builtins report of a file in the terms of the titles'
// platform: attribute bits, 100-nanosecond file times since 1601 (UTC) and
// sizes, taken from the Linux file system.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qelm {

enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
};

struct FileFacts {
  uint32_t attributes = 0;
  uint64_t creation = 0, access = 0, write = 0;  // file times
  uint64_t size = 0;
  bool directory = false;
};

// The facts of the file at host_path; `name` is its last component (a leading
// "." hides it). Nothing when the file does not exist.
std::optional<FileFacts> GetFileFacts(const std::string& host_path, const std::string& name);

// Sets the attribute bits: read-only through the write permissions, hidden,
// system and archive in an extended attribute where the file system keeps
// one. False when the file does not exist.
bool SetFileAttributeBits(const std::string& host_path, uint32_t attributes);

uint64_t ToFileTime(const struct timespec& t);
struct timespec FromFileTime(uint64_t file_time);

// The last component of a host path.
std::string LastComponent(const std::string& host_path);

}  // namespace qelm
