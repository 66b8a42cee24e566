// The compiler's entry: one compile of one source file, its normal end and
// its first error, and the messages shown at the end.
#include <cstdlib>
#include <cstring>
#include <new>

#include "compiler/compiler.h"
#include "compiler/export_table.h"
#include "compiler/internal.h"
#include "core/error_box.h"
#include "platform/text_encoding.h"
#include "vm/vm.h"

namespace qelm {

namespace cc {

State* g = nullptr;
Settings settings{};

const char* ErrorText(int code);

namespace {
uint32_t g_code_length = 0, g_data_size = 0, g_extern_size = 0;

// The global variables that live outside the program's own data (in a
// measuring compile the program's data addresses are negative).
void ListCommonVariables() {
  for (int i = 0; i < kGlobalSymbols; ++i) {
    const Symbol& s = g->symbols[i];
    if (s.kind == kSymGlobal && s.value >= 0) ListingPrint(".comm %s, %d\n", s.name, SizeOfType(s.type));
  }
}

void ListSummary() {
  ListingPrint("\n;==================================================\n");
  ListingPrint("; Compiled %u lines.\n", static_cast<unsigned>(g->sources[0].line - 1));
  ListingPrint("; Total internal labels  : %u.\n", static_cast<unsigned>(g->label_count - 1));
  ListingPrint("; Total program size : %u bytes.\n", g->code_length);
  ListingPrint("; Total data size : %u bytes.\n", g->data_size);
  ListingPrint("; Total external data size : %u bytes.\n\n", g->extern_size);
}

void CompilerInit(const char* name, ScriptAddr buffer, uint32_t capacity, uint8_t* out) {
  g->out = out;
  g->base = buffer;
  g->capacity = capacity;
  g->extern_base = ExternalDataAddress();
  g->extern_size = 0;
  g->pool_bottom = 1;
  g->pool_top = kPoolWords;
  g->token = kTokEnd;
  InitCharClasses();
  InitSources();
  ResetCodeState();
  ListingPrint(".file \"%s\"\n", name);
  ListingPrint(".text\n\n");
  OpenSource(name);
  InitSymbols();
  Jump(g->symbols[LookupGlobal("main")].value);
  NextChar();
}

void CompileLoop() {
  for (;;) {
    ClearLocals();
    g->parse_state = kStTop;
    do NextToken();
    while (g->token == kTokSemi);
    g->parse_state = kStGlobal;
    g->param_list_seen = false;
    ExternalDeclaration();
  }
}

// The compiler's state block, kept from one compile to the next: loading a
// program compiles it twice (once to measure it), and a block allocated
// anew each time is mapped afresh and faulted in page by page. The compiler
// is not reentrant: one compile at a time uses the block.
State* StateBlock() {
  static void* block = ::operator new(sizeof(State), std::nothrow);
  return static_cast<State*>(block);
}

int CompileMain(const char* name, ScriptAddr buffer, uint32_t capacity, uint8_t* out) {
  g = StateBlock() ? new (StateBlock()) State() : nullptr;
  if (!g) {
    CompileErrorPrint("%s(%d) : %s。\n", name, 0, SjisLiteral(ErrorText(kErrMemory)));
    return 0;
  }
  int result = -1;
  try {
    CompilerInit(name, buffer, capacity, out);
    CompileLoop();
  } catch (const CompileExit& exit) {
    result = exit.result;
  }
  g_code_length = g->code_length;
  g_data_size = g->data_size;
  g_extern_size = g->extern_size;
  FreeSources();
  g->~State();
  g = nullptr;
  return result > 0 ? 1 : 0;
}

// Splits the path at its last backslash; a path without one keeps the
// source directory of the compile before.
const char* SplitSourcePath(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  if (!slash) return path;
  const size_t dir = static_cast<size_t>(slash - path) + 1;
  if (dir >= static_cast<size_t>(kPathMax)) {
    settings.source_dir[0] = 0;
    return path;  // too long for any source path: the open reports it
  }
  std::memcpy(settings.source_dir, path, dir);
  settings.source_dir[dir] = 0;
  return slash + 1;
}
}  // namespace

[[noreturn]] void CompileError(int code) {
  if (code == kErrEof && g->parse_state == kStTop) {
    // A program that fails the link check gets no summary.
    ListCommonVariables();
    if (!CheckUndefined()) throw CompileExit{-1};
    ListSummary();
    throw CompileExit{1};
  }
  CompileErrorPrint("%s(%d) : %s。\n", CurrentPath(), CurrentLine(), SjisLiteral(ErrorText(code)));
  EchoErrorLine();
  throw CompileExit{-1};
}

uint32_t CodeLengthOfLastCompile() { return g_code_length; }
uint32_t DataSizeOfLastCompile() { return g_data_size; }
uint32_t ExternSizeOfLastCompile() { return g_extern_size; }

int CompileFileProper(const char* path, ScriptAddr buffer, uint32_t capacity) {
  if (ErrorReportingOn()) settings.error_text = static_cast<char*>(std::calloc(kErrorTextSize, 1));
  if (settings.listing) OpenListing(path);
  settings.error_length = 0;
  uint8_t* out = nullptr;
  int result = 0;
  if (buffer) out = Mem().Span(buffer, capacity);
  if (!buffer || out) {
    BeginExportStaging();
    result = CompileMain(SplitSourcePath(path), out ? buffer : 0, out ? capacity : 0, out);
    if (result && out) CommitStagedExports();
    BeginExportStaging();
  }
  if (settings.error_text && settings.error_length > 0) ErrorBox(1, "%s", settings.error_text);
  CloseListing();
  std::free(settings.error_text);
  settings.error_text = nullptr;
  return result;
}

}  // namespace cc

int CompileFile(const char* path, ScriptAddr buffer, uint32_t capacity) {
  return cc::CompileFileProper(path ? path : "", buffer, capacity);
}

uint32_t CodeLength() { return cc::CodeLengthOfLastCompile(); }
uint32_t DataSize() { return cc::DataSizeOfLastCompile(); }
uint32_t CompileExternalDataSize() { return cc::ExternSizeOfLastCompile(); }

void SetListingFlags(bool listing, bool echo) {
  cc::settings.listing = listing;
  cc::settings.echo = echo;
}

}  // namespace qelm
