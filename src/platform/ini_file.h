// Reading and writing INI values with the rules of the private-profile
// functions that titles were written against: section and key names match
// without regard to the case of single-byte letters, surrounding blanks are
// ignored, a value in matching quotes loses them, and a write replaces or adds
// one line and keeps every other line of the file as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

// The value of key in section, or `fallback` when the file, the section or the
// key is missing. At most max_chars bytes are returned (0: no bound).
std::string IniReadString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback, size_t max_chars = 0);

// The integer value of key: optional blanks, an optional sign, then decimal
// digits (or hex after "0x"), up to the first other character; text without
// digits gives 0; a missing or empty value gives `fallback`. Wraps in 32 bits.
int32_t IniReadInt(const std::string& file, std::string_view section, std::string_view key,
                   int32_t fallback);

// The same integer rule applied to a text.
int32_t ParseProfileInt(std::string_view text);

// A file read once for many reads in a row (the start-up configuration):
// each read answers as IniReadString / IniReadInt would have answered when
// the snapshot was taken.
class IniSnapshot {
 public:
  explicit IniSnapshot(const std::string& file);
  ~IniSnapshot();
  IniSnapshot(const IniSnapshot&) = delete;
  IniSnapshot& operator=(const IniSnapshot&) = delete;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback,
                         size_t max_chars = 0) const;
  int32_t ReadInt(std::string_view section, std::string_view key, int32_t fallback) const;

 private:
  struct Text;
  std::unique_ptr<Text> text_;  // null: the file could not be read
};

// Sets key in section to value, creating the section, the key or the file
// when missing. Returns false when the file cannot be written.
bool IniWriteString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value);

// Removes key from section (false when the file cannot be written).
bool IniDeleteKey(const std::string& file, std::string_view section, std::string_view key);
// Removes a section with its header and every key in it.
bool IniDeleteSection(const std::string& file, std::string_view section);

// The names of every section, or of every key of one section, in file order.
std::vector<std::string> IniSectionNames(const std::string& file);
std::vector<std::string> IniKeyNames(const std::string& file, std::string_view section);

// Packs names the way the profile functions list them into a buffer of
// `size` bytes: each name followed by a zero, and one more zero at the end.
// When they do not fit, the list is cut to size - 2 bytes followed by two
// zeros. Returns the bytes written before the final zero.
std::string PackNameList(const std::vector<std::string>& names, size_t size, size_t& count);

}  // namespace qelm
