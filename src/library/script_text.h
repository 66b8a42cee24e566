// Reading and writing the zero-terminated byte strings that builtins take and
// give as script addresses. Every write is checked against script memory as a
// whole: a text that would run past its end is not written at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vm/script_memory.h"

namespace qelm {

// The text at addr (up to its terminator), or nothing for a null or bad
// address or a text whose terminator lies outside script memory.
std::optional<std::string_view> ScriptText(ScriptAddr addr);

// Writes text and a terminating zero at dst; false (and nothing written)
// when the bytes do not fit in script memory.
bool WriteScriptText(ScriptAddr dst, std::string_view text);

// Bytes of script memory from addr to the end of the committed range.
uint64_t ScriptRoom(ScriptAddr addr);

// The Shift-JIS character starting at text[i]: 2 bytes for a lead byte with a
// trail byte after it, else 1.
size_t SjisCharLength(std::string_view text, size_t i);

// The longest prefix of text of at most max_bytes bytes that does not cut a
// double-byte character.
std::string_view SjisPrefix(std::string_view text, size_t max_bytes);

// The number of characters of text, a double-byte character counting once.
uint32_t SjisCharCount(std::string_view text);

}  // namespace qelm
