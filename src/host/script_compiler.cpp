/*
 * Plugs the compiler into the program loader, for loading and for measuring.
 */
#include "host/script_compiler.h"

#include "compiler/compiler.h"

namespace qelm {

namespace {
int CompileWithScriptCompiler(const char* path, ScriptAddr buffer, uint32_t capacity, uint32_t* measured) {
  // The compile runs first, because both lengths below are read from its outcome.
  const int result = CompileFile(path, buffer, capacity);
  *measured = CodeLength() + DataSize();
  return result;
}
}  // namespace

void ConnectScriptCompiler() {
  SetDefaultProgramCompiler(CompileWithScriptCompiler);
  SetDefaultListingSwitch(SetListingFlags);
}

}  // namespace qelm
