// Plain files of the stream builtins and the save data, opened through the C
// library. Only regular files count: Linux lets a directory open for reading,
// which the titles' platform does not, and a pipe's open would wait for its
// other end while the builtin lock is held.
#pragma once

#include <cstdio>
#include <string>

namespace qelm {

// std::fopen of host_path with the host mode; nullptr when it does not open
// or names anything but a regular file (a folder, a pipe, a device).
std::FILE* OpenPlainFile(const std::string& host_path, const char* mode);

}  // namespace qelm
