/*
 * Creates a uniquely named folder under the system's temporary path, and reads and writes whole
 * files in it as raw bytes.
 */
#include "temp_dir.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qelm::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qelm-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the same buffer holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Passing an error_code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  return p.string();
}

std::string TempDir::Read(const std::string& name) const { return ReadFileBytes((path_ / name).string()); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qelm::test
