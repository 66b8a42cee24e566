#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qelm {

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
  if (target_.empty()) return;  // names no file (and no place for a temporary one)
  struct stat old_file;
  const bool exists = ::stat(target_.c_str(), &old_file) == 0;
  if (exists && !S_ISREG(old_file.st_mode)) {
    // A device or a pipe cannot be replaced: it is written in place. The
    // open does not wait for a pipe's reader: without one it fails.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  if (exists && !(old_file.st_mode & S_IWUSR)) return;  // a read-only file is not replaced
  if (exists) {
    // Through a symbolic link the file it names is replaced, not the link.
    if (char* real = ::realpath(target_.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  temporary_ = target_ + ".tmp";
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ >= 0 && exists) ::fchmod(fd_, old_file.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacingFile::Write(const void* data, size_t count) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd_, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (fd_ < 0) return false;
  const int fd = std::exchange(fd_, -1);
  if (temporary_.empty()) return ::close(fd) == 0;  // written in place
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(temporary_.c_str());
  return ok;
}

}  // namespace qelm
