/*
 * Compiles a script, runs it to its end and collects what it logged and which errors it raised.
 * InstallScriptHost must come first, as it connects log_out to the line list here and lets the
 * machine dispatch builtins. CompileAndRun then chains the steps: CompileProgram makes a loaded
 * context, RunContext drives it slice by slice, and TakeLogLines empties the list into the result.
 */
#include "support/script_host.h"

#include <fstream>
#include <mutex>

#include "compiler/compiler.h"
#include "compiler/export_table.h"
#include "core/error_box.h"
#include "platform/text_encoding.h"
#include "vm/builtins.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm::test {

namespace {
// Guards g_lines, which LogOut appends to and TakeLogLines swaps out.
std::mutex g_lock;
std::vector<std::string> g_lines;

std::string ScriptString(uint32_t addr) {
  const char* s = Mem().String(addr, 65536);
  return s ? std::string(s) : std::string("(bad string)");
}

// A small printf over argument slots: %d %i %u %x %X %c %s and %%.
std::string Format(const BuiltinArgs& a) {
  const std::string format = ScriptString(a.U(0));
  std::string out;
  int slot = 1;
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no conversion letter and is copied as it stands.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const char c = format[++i];
    char buf[32];
    switch (c) {
      case 'd': case 'i': std::snprintf(buf, sizeof buf, "%d", a.I(slot++)); out += buf; break;
      case 'u': std::snprintf(buf, sizeof buf, "%u", a.U(slot++)); out += buf; break;
      case 'x': std::snprintf(buf, sizeof buf, "%x", a.U(slot++)); out += buf; break;
      case 'X': std::snprintf(buf, sizeof buf, "%X", a.U(slot++)); out += buf; break;
      case 'c': out += static_cast<char>(a.U(slot++)); break;
      case 's': out += ScriptString(a.U(slot++)); break;
      // Covers %% and unknown letters: the character itself is printed and no argument slot is
      // used up.
      default: out += c; break;
    }
  }
  return out;
}

uint32_t LogOut(const BuiltinArgs& a) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_lines.push_back(Format(a));
  return 1;
}
}  // namespace

void InstallScriptHost() {
  SetBuiltinHandler(FindBuiltin("log_out"), LogOut);
  SetBuiltinHook(DispatchBuiltin);
  // Allocated only when there is none yet, so repeated installs keep the existing block.
  if (ExternalDataSize() == 0) AllocExternalData(64 * 1024);
  ResetExportTable();
  SetStopFlag(false);
}

std::vector<std::string> TakeLogLines() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> out;
  out.swap(g_lines);
  return out;
}

ScriptAddr CompileProgram(const std::string& path, std::vector<std::string>* errors, uint32_t stack_bytes) {
  const bool old_on = ErrorReportingOn();
  SetErrorReporting(true);
  // The sink holds the caller's pointer, so it must be replaced before this function returns. With
  // a null pointer the messages are dropped.
  ErrorSink old = SetErrorSink([errors](unsigned, const std::string& sjis) {
    if (errors) errors->push_back(SjisToUtf8(sjis));
  });
  ScriptAddr context = 0;
  // The program is compiled twice. The first pass, at base 0, yields the code and data sizes from
  // which the context is created; the second compiles into that context's own program area. If the
  // second fails, the context is freed and 0 is returned.
  if (CompileFile(path.c_str(), 0, 0)) {
    context = CreateContext(CodeLength() + DataSize(), stack_bytes);
    const VmContext* c = ContextAt(context);
    if (c && !CompileFile(path.c_str(), c->program_base, static_cast<uint32_t>(c->program_size))) {
      FreeContext(context);
      context = 0;
    }
  }
  SetErrorSink(old);
  SetErrorReporting(old_on);
  return context;
}

int RunContext(ScriptAddr context, uint64_t max_slices) {
  for (uint64_t n = 0; n < max_slices; ++n) {
    // Looked up anew before each slice, because running the script may end the context's
    // existence. A missing context gives -1 below, and running out of slices leaves the state at
    // kRunning.
    const VmContext* c = ContextAt(context);
    if (!c || c->state != kRunning || IsStopSet()) break;
    RunSlice(context);
  }
  const VmContext* c = ContextAt(context);
  return c ? c->state : -1;
}

ScriptResult CompileAndRun(const std::string& path, bool keep_context, uint32_t stack_bytes) {
  ScriptResult r;
  // Discards lines left by an earlier run, so the result holds only this script's output.
  TakeLogLines();
  SetStopFlag(false);
  const ScriptAddr context = CompileProgram(path, &r.errors, stack_bytes);
  r.code_length = CodeLength();
  r.data_size = DataSize();
  if (!context) return r;
  r.compiled = true;
  const bool old_on = ErrorReportingOn();
  SetErrorReporting(true);
  // CompileProgram has already put the old sink back, so run-time errors need their own. It refers
  // to the local result and is removed before the return.
  ErrorSink old = SetErrorSink([&r](unsigned, const std::string& sjis) { r.errors.push_back(SjisToUtf8(sjis)); });
  r.state = RunContext(context);
  SetErrorSink(old);
  SetErrorReporting(old_on);
  r.lines = TakeLogLines();
  // A kept context passes to the caller, who must free it.
  if (keep_context)
    r.context = context;
  else
    FreeContext(context);
  SetStopFlag(false);
  return r;
}

std::vector<std::string> ExpectedLines(const std::string& host_path) {
  std::ifstream in(host_path);
  std::vector<std::string> out;
  std::string line;
  const std::string marker = "// expect: ";
  while (std::getline(in, line)) {
    const size_t at = line.find(marker);
    // Takes the rest of the line unchanged, so a line ending in "// expect: 42" yields "42".
    if (at != std::string::npos) out.push_back(line.substr(at + marker.size()));
  }
  return out;
}

std::string ScriptsDir() { return std::string(QELM_SOURCE_DIR) + "/tests/scripts"; }

std::string TitlePath(const std::string& dir, const std::string& name) { return dir + "\\" + name; }

}  // namespace qelm::test
