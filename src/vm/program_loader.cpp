#include "vm/program_loader.h"

#include <atomic>
#include <cstring>

#include "compiler/compiler.h"
#include "vm/vm.h"

namespace qelm {

namespace {
// The script compiler: a measuring compile reports code length plus data size.
int CompileWithScriptCompiler(const char* path, ScriptAddr buffer, uint32_t capacity, uint32_t* measured) {
  const int result = CompileFile(path, buffer, capacity);
  *measured = CodeLength() + DataSize();
  return result;
}
}  // namespace

ProgramCompiler DefaultProgramCompiler() { return CompileWithScriptCompiler; }

namespace {
std::atomic<ProgramCompiler> g_compiler{DefaultProgramCompiler()};
std::atomic<ListingSwitch> g_listing_switch{SetListingFlags};
constexpr size_t kMaxPath = 260;
}  // namespace

ProgramCompiler SetProgramCompiler(ProgramCompiler compiler) { return g_compiler.exchange(compiler); }

bool HasSourceExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot && (dot[1] == 'c' || dot[1] == 'C') && dot[2] == '\0';
}

ScriptAddr LoadProgram(const char* path, uint32_t program_bytes, uint32_t stack_bytes) {
  if (!path || std::strlen(path) >= kMaxPath || !HasSourceExtension(path)) return 0;
  ProgramCompiler compile = g_compiler.load();
  if (!compile) return 0;
  if (program_bytes == 0) {
    uint32_t measured = 0;
    if (!compile(path, 0, 0, &measured)) return 0;
    program_bytes = measured;
  }
  const ScriptAddr context = CreateContext(program_bytes, stack_bytes);
  const VmContext* c = ContextAt(context);
  if (!c) return 0;
  uint32_t measured = 0;
  if (!compile(path, c->program_base, program_bytes, &measured)) {
    FreeContext(context);
    return 0;
  }
  return context;
}

ListingSwitch SetListingSwitch(ListingSwitch listing_switch) { return g_listing_switch.exchange(listing_switch); }

int CheckSource(const char* path, bool listing, bool echo) {
  ProgramCompiler compile = g_compiler.load();
  if (!compile) return 0;
  ListingSwitch set_flags = g_listing_switch.load();
  if (set_flags) set_flags(listing, echo);
  uint32_t measured = 0;
  const int result = compile(path, 0, 0, &measured);
  if (set_flags) set_flags(false, false);
  return result;
}

}  // namespace qelm
