// The script compiler behind the program loader.
#pragma once

#include "vm/program_loader.h"

namespace qelm {

// Makes the script compiler and its listing flags the loader's defaults (a
// measuring compile reports code length plus data size).
void ConnectScriptCompiler();

}  // namespace qelm
