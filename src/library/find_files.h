// File searches with the wildcard rules of the titles' platform: names match
// without regard to the case of single-byte letters, "?" is one character
// (or none before a "." or at the end of the name), "*" any run of
// characters, and a "." before "*" or "?" or at the end of the pattern may
// also match the end of a name, so "*.*" matches names without a dot.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/file_facts.h"

namespace qelm {

// True when the Shift-JIS name matches the Shift-JIS pattern.
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FoundFile {
  std::string name;  // Shift-JIS
  FileFacts facts;
};

// The files of a title pattern ("dir\*.txt"), in the order a search returns
// them: "." and ".." first where the directory has them, then by name.
std::vector<FoundFile> SearchFiles(std::string_view sjis_pattern);

}  // namespace qelm
