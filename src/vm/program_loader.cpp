/*
 * Loads a script by calling a compiler through a function pointer, so nothing here names a
 * concrete compiler. Each hook has two slots, and the explicitly set one wins over the default
 * while it is non-null. LoadProgram creates the context first and then compiles into its program
 * area, while CheckSource only makes a measuring compile between two calls of the listing switch.
 */
#include "vm/program_loader.h"

#include <atomic>
#include <cstring>

#include "vm/vm.h"

namespace qelm {

namespace {
std::atomic<ProgramCompiler> g_compiler{nullptr};
std::atomic<ProgramCompiler> g_default_compiler{nullptr};
std::atomic<ListingSwitch> g_listing_switch{nullptr};
std::atomic<ListingSwitch> g_default_listing_switch{nullptr};
constexpr size_t kMaxPath = 260;

ProgramCompiler Compiler() {
  const ProgramCompiler set = g_compiler.load();
  return set ? set : g_default_compiler.load();
}

ListingSwitch Listing() {
  const ListingSwitch set = g_listing_switch.load();
  return set ? set : g_default_listing_switch.load();
}
}  // namespace

// Setting null brings the default back into effect.
ProgramCompiler SetProgramCompiler(ProgramCompiler compiler) { return g_compiler.exchange(compiler); }
void SetDefaultProgramCompiler(ProgramCompiler compiler) { g_default_compiler = compiler; }

bool HasSourceExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  // The order matters: dot[2] is read only once dot[1] is a letter, so "name." stays within its
  // terminator.
  return dot && (dot[1] == 'c' || dot[1] == 'C') && dot[2] == '\0';
}

ScriptAddr LoadProgram(const char* path, uint32_t program_bytes, uint32_t stack_bytes) {
  if (!path || std::strlen(path) >= kMaxPath || !HasSourceExtension(path)) return 0;
  ProgramCompiler compile = Compiler();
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
  // Needs program_base, which exists only once the context does; on failure the context is freed
  // here because the caller receives just 0.
  if (!compile(path, c->program_base, program_bytes, &measured)) {
    FreeContext(context);
    return 0;
  }
  return context;
}

ListingSwitch SetListingSwitch(ListingSwitch listing_switch) { return g_listing_switch.exchange(listing_switch); }
void SetDefaultListingSwitch(ListingSwitch listing_switch) { g_default_listing_switch = listing_switch; }

int CheckSource(const char* path, bool listing, bool echo) {
  ProgramCompiler compile = Compiler();
  if (!compile) return 0;
  ListingSwitch set_flags = Listing();
  if (set_flags) set_flags(listing, echo);
  uint32_t measured = 0;
  const int result = compile(path, 0, 0, &measured);
  // Both flags go off whatever the result, so later loads compile without a listing.
  if (set_flags) set_flags(false, false);
  return result;
}

}  // namespace qelm
