// Reading and writing INI values with the rules of the private-profile
// functions that titles were written against: section and key names match
// without regard to the case of single-byte letters, surrounding blanks are
// ignored, a value in matching quotes loses them, and a write replaces or adds
// one line and keeps every other line of the file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Sets key in section to value, creating the section, the key or the file
// when missing. Returns false when the file cannot be written.
bool IniWriteString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value);

}  // namespace qelm
