// The families of the general builtins; InstallGeneralBuiltins calls each
// family's Install function.
#pragma once

#include <initializer_list>
#include <utility>

#include "vm/builtins.h"

namespace qelm {

void InstallMemBlockBuiltins();  // mload, malloc, free, mem*
void InstallDllBuiltins();       // dll_*
void InstallRandomBuiltins();    // srand, rand, random
void InstallMathBuiltins();      // abs .. atan, ftoa
void InstallCrcBuiltins();       // crc16, crc32
void InstallIniBuiltins();       // ini_*
void InstallStreamBuiltins();    // fopen .. fputs
void InstallSaveDataBuiltins();  // sysfile, sysio
void InstallStringBuiltins();    // mbs*, str*, sprintf, atoi
void InstallFindBuiltins();      // find_*, file_size, file_check
void InstallRectBuiltins();      // rc_*
void InstallFileOpBuiltins();    // dir_*, file_*, wallpaper

// Installs each (name, handler) pair by the builtin's name.
inline void SetHandlersByName(std::initializer_list<std::pair<const char*, BuiltinHandler>> handlers) {
  for (const auto& [name, handler] : handlers) SetBuiltinHandler(FindBuiltin(name), handler);
}

}  // namespace qelm
