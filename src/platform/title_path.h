// Paths as titles write them: Shift-JIS text with "\" or "/" separators, an
// optional drive prefix, and any letter case. Every builtin that opens a file
// turns the title's path into a host path here.
#pragma once

#include <string>
#include <string_view>

namespace qelm {

// The host (UTF-8) path of a title path. Separators become "/", a drive
// prefix equal to the disc root becomes the disc's mount point, and each
// component that does not exist as written is matched case-insensitively in
// its directory (the first match wins). Components that match nothing are
// kept as written, so the result names where a new file would be created.
std::string ResolveTitlePath(std::string_view sjis_path);

}  // namespace qelm
