// A temporary directory removed with its contents when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace qelm::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes `bytes` to name (creating folders) and returns the full path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The bytes of a file (empty when it cannot be read).
std::string ReadFileBytes(const std::string& path);

}  // namespace qelm::test
