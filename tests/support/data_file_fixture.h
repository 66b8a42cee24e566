// Temporary folders and files for tests of the file layer.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "core/config.h"

namespace qelm::test {

// A fresh folder for file-layer fixtures under the system's temporary folder,
// removed with its contents when the object goes.
class DataDir {
 public:
  DataDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelm-data-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~DataDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Writes a host file, creating its folders.
inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes a folder current for the object's lifetime.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

// Sets the title disc's root and "CD-DIR" for the object's lifetime.
class ScopedTitleDisc {
 public:
  ScopedTitleDisc(const std::string& root, const std::string& cd_dir)
      : old_root_(Paths().disc_root), old_dir_(Config().cd_dir) {
    Paths().disc_root = root;
    Config().cd_dir = cd_dir;
  }
  ~ScopedTitleDisc() {
    Paths().disc_root = old_root_;
    Config().cd_dir = old_dir_;
  }

 private:
  std::string old_root_, old_dir_;
};

}  // namespace qelm::test
