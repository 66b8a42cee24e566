// A small host for script tests and benchmarks: compiles a program the way
// the loader does (a measuring pass, then a real one into a fresh context),
// runs it slice by slice, and records what it writes with log_out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/script_memory.h"

namespace qelm::test {

struct ScriptResult {
  bool compiled = false;
  int state = -1;                  // the context's state after the run
  std::vector<std::string> lines;  // log_out output, one entry per call
  std::vector<std::string> errors; // error boxes (UTF-8)
  uint32_t code_length = 0, data_size = 0;
  ScriptAddr context = 0;          // kept alive when asked
};

// Installs the recording builtins and the dispatcher, an ExternalData block
// and an empty export table. Safe to call more than once.
void InstallScriptHost();

// Compiles and runs `path` (a title path: "\" separates the directory). With
// keep_context the context stays alive (its exports stay valid); free it
// with FreeContext.
ScriptResult CompileAndRun(const std::string& path, bool keep_context = false, uint32_t stack_bytes = 65536);

// Compiles only (both passes), returning the context or 0; errors go to
// `errors` when given.
ScriptAddr CompileProgram(const std::string& path, std::vector<std::string>* errors = nullptr,
                          uint32_t stack_bytes = 65536);
// Runs a compiled context until it ends; returns its state.
int RunContext(ScriptAddr context, uint64_t max_slices = 50000000);

// The lines after "// expect: " in a source, in order.
std::vector<std::string> ExpectedLines(const std::string& host_path);

// The folder of the script corpus and a title path for a file in it.
std::string ScriptsDir();
std::string TitlePath(const std::string& dir, const std::string& name);

// The log_out lines recorded since the last call.
std::vector<std::string> TakeLogLines();

}  // namespace qelm::test
