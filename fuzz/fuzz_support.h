// Shared pieces of the libFuzzer targets: a private folder for the input
// files, writing an input there, and silencing the error box.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "host/error_box.h"

namespace qelm::fuzz {

// The target's folder under the temporary folder. Never destroyed: the exit
// handler that removes it runs after static destructors would.
inline const std::string& InputDir() {
  static const std::string* dir = [] {
    auto* d = new std::string(
        (std::filesystem::temp_directory_path() / ("qelm-fuzz-" + std::to_string(getpid()))).string());
    std::filesystem::create_directories(*d);
    std::atexit([] { std::filesystem::remove_all(InputDir()); });
    return d;
  }();
  return *dir;
}

// Writes the input to `name` in the folder; returns its title path (the same
// file with the separators a title writes), empty when it cannot be written.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string host = InputDir() + "/" + name;
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) return {};
  const bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !ok) return {};
  return InputDir() + "\\" + name;
}

// Errors raised while reading go nowhere.
inline void QuietErrors() {
  static bool done = false;
  if (done) return;
  done = true;
  SetErrorReporting(true);
  SetErrorLevel(2);
  SetErrorSink([](unsigned, const std::string&) {});
}

// The graphics of a run on a 64 x 48 screen of 24 bits (once per process).
void SetupGraphics();

// Reads little-endian words from the front of an input, zeros past its end.
class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  const uint8_t* Rest() const { return data_ + (at_ < size_ ? at_ : size_); }
  size_t RestSize() const { return at_ < size_ ? size_ - at_ : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Rewrites the checksum of every Ogg page in the data, so that mutated
// pages reach the decoder instead of being dropped by the page reader.
inline void RepairOggChecksums(std::vector<uint8_t>& data) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  size_t at = 0;
  while (at + 27 <= data.size()) {
    if (std::memcmp(&data[at], "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t segments = data[at + 26];
    size_t length = 27 + segments;
    if (at + length > data.size()) return;
    for (size_t i = 0; i < segments; ++i) length += data[at + 27 + i];
    if (at + length > data.size()) return;
    std::memset(&data[at + 22], 0, 4);
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[at + i]) & 0xFF];
    for (int i = 0; i < 4; ++i) data[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += length;
  }
}

// True for a compressed file (magic "zeb", zero byte) whose header declares
// more than `limit` expanded bytes. The file layer then allocates and copies
// that much, which only measures the machine's memory.
inline bool DeclaresLargeExpansion(const uint8_t* data, size_t size, uint32_t limit = 16u << 20) {
  if (size < 8 || std::memcmp(data, "zeb", 4) != 0) return false;
  const uint32_t declared = uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7];
  return declared > limit;
}

}  // namespace qelm::fuzz
