// FastFile: a plain file or an archive member read in place, and the search
// that finds a title's data file: the plain path, the title disc, then the
// archives named after the path's directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/error_box.h"
#include "core/title_path.h"
#include "library/archive.h"
#include "library/exp_file.h"
#include "platform/text_encoding.h"

namespace qelm {

struct FastFile {
  int32_t member = 0;       // 1 for an archive member
  int fd = -1;              // the plain file or the archive
  uint32_t member_offset = 0;
  uint32_t member_size = 0;
  uint64_t position = 0;    // absolute position in the file
};

namespace {

// Opens a host file for reading. Only regular files count as files: a
// folder, a pipe or a device is none. The open does not wait, so a pipe
// without a writer cannot hold the caller.
int OpenHostFile(const std::string& host_path) {
  int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

uint64_t HostFileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The title path moved to the title disc: the drive is dropped, a directory
// that does not start at the root gets the "CD-DIR" folder in front, and the
// disc root takes the drive's place. Empty when there is no disc.
std::string DiscPathOf(std::string_view path) {
  const std::string& root = Paths().disc_root;
  if (root.empty()) return "";
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::string out = Utf8ToSjis(root);
  out += '\\';
  if (path.empty() || !IsTitleSeparator(path[0])) out += Config().cd_dir;
  out += path;
  return out;
}

// The path as written, then on the disc.
int OpenLocalOrDisc(std::string_view path) {
  int fd = OpenHostFile(ResolveTitlePath(path));
  if (fd < 0 && !Paths().disc_root.empty()) fd = OpenHostFile(ResolveTitlePath(DiscPathOf(path)));
  return fd;
}

// Looks for an archive named after one of the path's directories, from the
// innermost out; the first archive that opens is the only one tried. Returns
// its descriptor and sets the member name, or -1.
int OpenEnclosingArchive(std::string_view path, std::string& member) {
  const std::vector<size_t> separators = TitleSeparatorPositions(path);
  for (auto it = separators.rbegin(); it != separators.rend(); ++it) {
    std::string archive(path.substr(0, *it));
    archive += ".bin";
    int fd = OpenLocalOrDisc(archive);
    if (fd >= 0) {
      member = std::string(path.substr(*it + 1));
      return fd;
    }
  }
  return -1;
}

// Fills the record's member fields from the archive's index; false (after
// the message) when the member cannot be used.
bool LocateMember(FastFile* file, std::string_view member, const char* path) {
  ArchiveMember found{};
  switch (FindArchiveMember(file->fd, HostFileSize(file->fd), member, &found)) {
    case ArchiveLookup::kFound:
      file->member = 1;
      file->member_offset = found.offset;
      file->member_size = found.size;
      file->position = found.offset;
      return true;
    case ArchiveLookup::kNotFound:
      ErrorBox(2, "ファイルが見つかりません。FILE - %s", path);
      return false;
    case ArchiveLookup::kBadOffset:
      ErrorBox(2, "ファイルのシークに失敗しました。FILE - %s", path);
      return false;
    case ArchiveLookup::kNoMemory:
      ErrorBox(2, "OpenFastFile : メモリ不足です。");
      return false;
    case ArchiveLookup::kUnreadable:
      break;
  }
  ErrorBox(2, "ファイルの読み込み失敗しました。FILE - %s", path);
  return false;
}

}  // namespace

FastFile* OpenFastFile(const char* path) {
  auto* file = new (std::nothrow) FastFile;
  if (!file) {
    ErrorBox(2, "OpenFastFile : メモリ不足です。");
    return nullptr;
  }
  if (!path) path = "";
  file->fd = OpenLocalOrDisc(path);
  if (file->fd >= 0) return file;

  std::string member;
  file->fd = OpenEnclosingArchive(path, member);
  if (file->fd < 0) {
    ErrorBox(2, "ファイルのオープンに失敗しました。FILE - %s", path);
    delete file;
    return nullptr;
  }
  if (!LocateMember(file, member, path)) {
    CloseFastFile(file);
    return nullptr;
  }
  return file;
}

int CloseFastFile(FastFile* file) {
  if (!file) return 0;
  if (file->fd >= 0) close(file->fd);
  delete file;
  return 1;
}

uint64_t FastFileBytesLeft(FastFile* file) {
  if (!file) return 0;
  const uint64_t end = file->member ? uint64_t{file->member_offset} + file->member_size : HostFileSize(file->fd);
  return file->position < end ? end - file->position : 0;
}

int ReadFastFile(FastFile* file, void* buffer, uint32_t count, uint32_t* bytes_read) {
  if (bytes_read) *bytes_read = 0;
  if (!file) return 0;
  if (file->member) count = static_cast<uint32_t>(std::min<uint64_t>(count, FastFileBytesLeft(file)));
  if (count > 0 && !buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  bool ok = true;
  while (done < count) {
    ssize_t n = pread(file->fd, out + done, count - done, static_cast<off_t>(file->position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  file->position += done;
  if (bytes_read) *bytes_read = done;
  return ok ? 1 : 0;
}

int32_t SeekFastFile(FastFile* file, int32_t distance, int method) {
  if (!file) return -1;
  if (!file->member) {
    int64_t base;
    switch (method) {
      case kSeekBegin: base = 0; break;
      case kSeekCurrent: base = static_cast<int64_t>(file->position); break;
      case kSeekEnd: base = static_cast<int64_t>(HostFileSize(file->fd)); break;
      default: return -1;
    }
    // The position is a 32-bit value; -1 is the failure value.
    const int64_t target = base + distance;
    if (target < 0 || target >= int64_t{UINT32_MAX}) return -1;
    file->position = static_cast<uint64_t>(target);
    return static_cast<int32_t>(static_cast<uint32_t>(target));
  }
  const int64_t offset = file->member_offset, size = file->member_size;
  int64_t target;  // relative to the member
  switch (method) {
    case kSeekBegin: target = distance; break;
    case kSeekCurrent: target = static_cast<int64_t>(file->position) - offset + distance; break;
    case kSeekEnd:
      if (distance > 0) return -1;
      target = size + distance;
      break;
    default: return distance;
  }
  if (target < 0 || target > size) return -1;
  file->position = static_cast<uint64_t>(offset + target);
  return static_cast<int32_t>(target);
}

int64_t GetFastFileSize(FastFile* file) {
  if (!file) return -1;
  return file->member ? int64_t{file->member_size} : static_cast<int64_t>(HostFileSize(file->fd));
}

namespace {
// Reads one little-endian value; what a failed or short read leaves is 0.
template <class T>
T ReadFastValue(FastFile* file) {
  uint8_t bytes[sizeof(T)] = {};
  ReadFastFile(file, bytes, sizeof bytes, nullptr);
  if constexpr (sizeof(T) == 1) {
    return bytes[0];
  } else {
    uint32_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint32_t{bytes[i]} << (8 * i);
    if constexpr (sizeof(T) == 2) {
      return static_cast<T>(v);
    } else {
      T f;
      std::memcpy(&f, &v, sizeof f);
      return f;
    }
  }
}
}  // namespace

uint8_t ReadFastByte(FastFile* file) { return ReadFastValue<uint8_t>(file); }
uint16_t ReadFastWord(FastFile* file) { return ReadFastValue<uint16_t>(file); }
float ReadFastFloat(FastFile* file) { return ReadFastValue<float>(file); }

}  // namespace qelm
