// Plain files of the stream builtins and the save data, opened through the C
// library. Linux lets a directory open for reading; the titles' platform does
// not, and titles may rely on a folder never giving a stream.
#pragma once

#include <cstdio>
#include <string>

namespace qelm {

// std::fopen of host_path with the host mode; nullptr when it does not open
// or names a directory.
std::FILE* OpenPlainFile(const std::string& host_path, const char* mode);

}  // namespace qelm
