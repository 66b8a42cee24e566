/*
 * Lets tests run hand-assembled code through the program loader. ProgramSet installs Compile as
 * the loader's compiler; Compile looks up a builder by file name and hands it to Assemble, which
 * measures or installs the code. The registry and the compile counter are shared by the whole
 * process and the registry is emptied when a ProgramSet is made or destroyed, so two sets must not
 * overlap. ThreadRun prepares the builtins and the data block, and stops the threads before it
 * frees that block.
 */
#include "support/thread_programs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <stdexcept>

#include "core/config.h"
#include "core/window_requests.h"
#include "host/builtin_families.h"
#include "vm/builtins.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"

namespace qelm::test {

namespace {
std::mutex g_lock;
std::map<std::string, ProgramBuilder> g_programs;
std::atomic<int> g_compiles{0};

std::string Key(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

// Assembles the program at `base` through a context record that stands for
// the program area (Asm reads the base and the size from it).
int Assemble(const ProgramBuilder& build, ScriptAddr base, uint32_t capacity, uint32_t* measured) {
  const ScriptAddr record = Mem().Allocate(sizeof(VmContext), true);
  VmContext* c = ContextAt(record);
  // Base 0 means the measuring pass: code is laid out from the lowest address with a capacity of
  // 0x7FFFFFFF, and Install is skipped.
  c->program_base = base ? base : ScriptMemory::kLowestAddress;
  c->program_size = static_cast<int32_t>(base ? capacity : 0x7FFFFFFF);
  int ok = 1;
  try {
    Asm a(record);
    const Asm::Label main = a.NewLabel();
    // This jump comes before anything the builder emits, so a builder can place strings or
    // functions ahead of the point where it binds `main`.
    a.J(kJmp, main);
    build(a, main);
    *measured = a.Here() - c->program_base;
    if (base) a.Install();
  } catch (const std::exception&) {
    // A builder that throws, for example on an unknown builtin name, turns into a failed compile
    // (0), and the record is still freed below.
    ok = 0;
  }
  Mem().Free(record);
  return ok;
}

int Compile(const char* path, ScriptAddr buffer, uint32_t capacity, uint32_t* measured) {
  ++g_compiles;
  ProgramBuilder build;
  {
    // The builder is copied under the lock and run after its release, so a long assembly does not
    // block other users of the registry.
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_programs.find(Key(path));
    if (it == g_programs.end()) return 0;
    build = it->second;
  }
  return Assemble(build, buffer, capacity, measured);
}
}  // namespace

void CallBuiltin(Asm& a, int number, std::initializer_list<Operand> args) {
  const Asm::Label stub = a.NewLabel(), over = a.NewLabel();
  // The stub sits inline in the code, so a jump carries execution past it; it is entered through
  // the call below.
  a.J(kJmp, over).Bind(stub).Trap(static_cast<uint16_t>(number)).Op(kRet).Bind(over);
  for (auto it = args.end(); it != args.begin();) {
    const Operand& op = *--it;
    if (op.kind == Operand::kImm) a.I(kPushI, op.value);
    if (op.kind == Operand::kLabel) a.J(kPushI, static_cast<Asm::Label>(op.value));
    if (op.kind == Operand::kReg) a.R(kPushR, static_cast<int>(op.value), static_cast<int>(op.value));
  }
  a.J(kCallA, stub);
  // Each argument word takes four bytes, so three arguments add 12 to register 7, the stack
  // pointer.
  if (args.size()) a.RI(kAddRI, 7, static_cast<uint32_t>(4 * args.size()));
}

void CallBuiltin(Asm& a, const char* name, std::initializer_list<Operand> args) {
  const int number = FindBuiltin(name);
  if (number < 0) throw std::runtime_error(name);
  CallBuiltin(a, number, args);
}

void EmitString(Asm& a, Asm::Label label, const std::string& text) {
  a.Bind(label);
  for (char ch : text) a.Byte(static_cast<uint8_t>(ch));
  a.Byte(0);
}

void Increment(Asm& a, uint32_t address) {
  a.RI(kLdAbsL, 1, address).RI(kAddRI, 1, 1);
  Store(a, address, 1);
}

void Store(Asm& a, uint32_t address, int r) { a.RI(kStAbsL, 0, address, r); }

void IdleForever(Asm& a, uint32_t ms) {
  const Asm::Label loop = a.NewLabel();
  a.Bind(loop);
  CallBuiltin(a, "sleep", {Imm(ms)});
  a.J(kJmp, loop);
}

ProgramSet::ProgramSet() : previous_(SetProgramCompiler(Compile)) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_programs.clear();
  g_compiles = 0;
}

ProgramSet::~ProgramSet() {
  SetProgramCompiler(previous_);
  std::lock_guard<std::mutex> guard(g_lock);
  g_programs.clear();
}

void ProgramSet::Add(const std::string& path, ProgramBuilder builder) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_programs[Key(path)] = std::move(builder);
}

int ProgramSet::Compiles() const { return g_compiles; }

ThreadRun::ThreadRun(uint32_t stack) : stack_bytes(stack) {
  // Threads left from an earlier run must end before the data block and the thread table they may
  // use are replaced.
  StopAllThreads();
  InstallAllBuiltins();
  SetBuiltinHook(DispatchBuiltin);
  AllocExternalData(64 * 1024);
  Config().program_size = 0;
  Config().stack_size = stack;
  ClearThreadTable();
}

ThreadRun::~ThreadRun() {
  StopAllThreads();
  FreeRetiredContexts();
  FreeExternalData();
  SetBuiltinHook(NullBuiltinHook);
}

uint32_t ThreadRun::WordAt(int i) const { return ExternalDataAddress() + 4u * static_cast<uint32_t>(i); }

int32_t ThreadRun::Word(int i) const {
  uint32_t v = 0;
  Mem().Read32(WordAt(i), v);
  return static_cast<int32_t>(v);
}

void ThreadRun::SetWord(int i, int32_t value) { Mem().Write32(WordAt(i), static_cast<uint32_t>(value)); }

int ThreadRun::Start(const std::string& path) {
  const ScriptAddr context = LoadProgram(path.c_str(), 0, stack_bytes);
  if (!context) return -1;
  const int number = CreateScriptThread(context, false);
  // A context that got no thread is freed here, because the caller receives just the number and
  // could not free it.
  if (number < 0) FreeContext(context);
  return number;
}

// The limit counts passes of WaitServingRequests(1), not elapsed time, so a slow `done` stretches
// it. The final check catches a condition that came true during the last wait.
bool ThreadRun::WaitFor(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; ++waited) {
    if (done()) return true;
    WaitServingRequests(1);
  }
  return done();
}

}  // namespace qelm::test
