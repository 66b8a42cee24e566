// Paths as titles write them: Shift-JIS text with "\" or "/" separators, an
// optional drive prefix, and any letter case. Every builtin that opens a file
// turns the title's path into a host path here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelm {

inline bool IsTitleSeparator(char c) { return c == '\\' || c == '/'; }

// Byte positions of the separators of a title path, in order. The second
// byte of a double-byte character (0x5C is a valid trail byte) is never one.
std::vector<size_t> TitleSeparatorPositions(std::string_view sjis_path);

// The host (UTF-8) path of a title path. Separators become "/". A prefix
// equal to the disc root (Paths().disc_root, the title disc's mount point,
// in its Shift-JIS form) stands for the disc, as a drive does on the
// original platform, and is kept as the mount point; any other drive prefix
// ("C:") is dropped, so "C:\x" names "/x" and "C:x" names "x". A component
// that does not exist in its UTF-8 form is tried with its bytes as they are,
// then matched case-insensitively in its directory (single-byte letters
// only; the smallest matching host name wins when several do). Components that match nothing are kept as written, so the
// result names where a new file would be created.
std::string ResolveTitlePath(std::string_view sjis_path);

// The Shift-JIS name of a directory entry: its CP932 form when the host name
// converts there and back unchanged, otherwise its bytes as they are (a name
// already stored in Shift-JIS, or one that Shift-JIS cannot write).
std::string TitleNameOfHostName(std::string_view host_name);

}  // namespace qelm
