// Writing a file so that it is replaced whole or not at all: the bytes go to
// a temporary file beside the target, which takes the target's place only
// when every byte was written and flushed to the disc. A failed or
// interrupted write leaves the previous file as it was. A symbolic link
// keeps naming the new file; a target that is not a regular file (a device,
// a pipe that something reads) is written in place; a read-only file (no
// write permission for its owner), a pipe that nothing reads and an empty
// path are not written at all.
#pragma once

#include <cstddef>
#include <string>

namespace qelm {

class ReplacingFile {
 public:
  // Creates the temporary file for the host path `target`.
  explicit ReplacingFile(std::string target);
  // Without a successful Commit the temporary file is removed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Whether the temporary file was created.
  bool IsOpen() const { return fd_ >= 0; }
  // Writes every byte (false on a failed or short write).
  bool Write(const void* data, size_t count);
  // Flushes and closes the temporary file and renames it over the target;
  // the replaced file's permissions are kept. False on any failure.
  bool Commit();

 private:
  std::string target_;
  std::string temporary_;  // empty when the target is written in place
  int fd_ = -1;
};

}  // namespace qelm
