// Conversion between the Shift-JIS (code page 932) text that scripts and
// messages hold and the UTF-8 that Linux shows and names files with.
#pragma once

#include <string>
#include <string_view>

namespace qelm {

// Bytes that cannot be converted are dropped (a cut double-byte character at
// the end of a truncated message, for instance).
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

// The Shift-JIS form of a UTF-8 literal of our own code, converted once and
// kept for the life of the process.
const char* SjisLiteral(const char* utf8);

}  // namespace qelm
