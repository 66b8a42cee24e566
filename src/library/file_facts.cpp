/*
 * Translates Linux file metadata to the attribute bits and file times of the titles' platform and
 * back. GetFileFacts derives the bits from the file's type, mode and name, then lets the value
 * that SetFileAttributeBits stored in an extended attribute override hidden, system and archive.
 * Read-only lives in the permission bits instead, so it holds even where no extended attribute can
 * be kept.
 */
#include "library/file_facts.h"

#include <fcntl.h>
#include <sys/xattr.h>

namespace qelm {

namespace {

constexpr uint64_t kEpochDifference = 11644473600ull;  // seconds from 1601 to 1970
constexpr const char* kAttributeXattr = "user.qelm.attributes";
constexpr uint32_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

std::optional<uint32_t> StoredAttributes(const std::string& host_path) {
  uint32_t bits = 0;
  // A value of another size counts as absent, so the caller keeps its derived bits.
  if (::getxattr(host_path.c_str(), kAttributeXattr, &bits, sizeof bits) != sizeof bits) return std::nullopt;
  return bits & kStoredBits;
}

}  // namespace

uint64_t ToFileTime(const struct timespec& t) {
  const int64_t seconds = static_cast<int64_t>(t.tv_sec) + static_cast<int64_t>(kEpochDifference);
  // Times before 1601 clamp to 0; 1970-01-01 gives 116444736000000000.
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

struct timespec FromFileTime(uint64_t file_time) {
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(static_cast<int64_t>(file_time / 10000000ull) - static_cast<int64_t>(kEpochDifference));
  // The remainder is unsigned, so the nanoseconds stay in range for dates before 1970 too, where
  // only the seconds go negative.
  t.tv_nsec = static_cast<long>(file_time % 10000000ull) * 100;
  return t;
}

// "/a/b/" gives "b", and "/" gives an empty string.
std::string LastComponent(const std::string& host_path) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<FileFacts> GetFileFacts(const std::string& host_path, const std::string& name) {
  struct statx sx {};
  // The second call describes the link itself, so a dangling symbolic link still counts as
  // existing.
  if (::statx(AT_FDCWD, host_path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 &&
      ::statx(AT_FDCWD, host_path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  FileFacts f;
  f.directory = S_ISDIR(sx.stx_mode);
  f.size = f.directory ? 0 : sx.stx_size;
  auto time_of = [](const struct statx_timestamp& ts) {
    return ToFileTime(timespec{static_cast<time_t>(ts.tv_sec), static_cast<long>(ts.tv_nsec)});
  };
  f.access = time_of(sx.stx_atime);
  f.write = time_of(sx.stx_mtime);
  // Not every file system reports a birth time; the write time stands in for it.
  f.creation = (sx.stx_mask & STATX_BTIME) ? time_of(sx.stx_btime) : f.write;
  uint32_t bits = f.directory ? kAttrDirectory : kAttrArchive;
  if (!(sx.stx_mode & S_IWUSR)) bits |= kAttrReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") bits |= kAttrHidden;
  // A stored 0 also overrides: a dot file whose hidden bit was cleared is no longer hidden.
  if (std::optional<uint32_t> stored = StoredAttributes(host_path)) bits = (bits & ~kStoredBits) | *stored;
  f.attributes = bits ? bits : kAttrNormal;
  return f;
}

bool SetFileAttributeBits(const std::string& host_path, uint32_t attributes) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return false;
  // Setting read-only removes write permission for everyone, but clearing it restores only the
  // owner's: 0666 becomes 0444, then 0644.
  const mode_t writable = (attributes & kAttrReadOnly) ? (st.st_mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH})
                                                       : (st.st_mode | S_IWUSR);
  if ((writable & 07777) != (st.st_mode & 07777) && ::chmod(host_path.c_str(), writable & 07777) != 0) return false;
  const uint32_t stored = attributes & kStoredBits;
  // Where the file system keeps no extended attributes the bits are not kept.
  ::setxattr(host_path.c_str(), kAttributeXattr, &stored, sizeof stored, 0);
  return true;
}

}  // namespace qelm
