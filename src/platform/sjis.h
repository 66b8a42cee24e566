// Shift-JIS byte rules shared by every place that folds case or walks text:
// a lead byte (0x81-0x9F, 0xE0-0xFC) starts a two-byte character whose trail
// byte is never folded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelm {

inline bool SjisIsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline uint8_t AsciiLower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline uint8_t AsciiUpper(uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Compares two Shift-JIS strings ignoring the case of single-byte letters;
// <0, 0 or >0 like strcmp, comparing folded bytes as unsigned.
int SjisCompareNoCase(std::string_view a, std::string_view b);
inline bool SjisEqualNoCase(std::string_view a, std::string_view b) { return SjisCompareNoCase(a, b) == 0; }
// Lower-cases (or upper-cases) the single-byte letters of a Shift-JIS string.
std::string SjisLower(std::string_view s);
std::string SjisUpper(std::string_view s);

}  // namespace qelm
