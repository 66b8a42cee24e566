// Hand-assembled programs for the thread and title tests. A ProgramSet
// stands in for the script compiler: LoadProgram "compiles" a path by running
// the builder registered under it, which assembles code at the program's
// base (or only measures it).
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "support/vm_asm.h"
#include "vm/program_loader.h"

namespace qelm::test {

// An argument word of a builtin call: a constant, the address of a label,
// or a register.
struct Operand {
  enum Kind { kImm, kLabel, kReg } kind;
  uint32_t value;
};
inline Operand Imm(uint32_t v) { return {Operand::kImm, v}; }
inline Operand At(Asm::Label l) { return {Operand::kLabel, static_cast<uint32_t>(l)}; }
inline Operand Reg(int r) { return {Operand::kReg, static_cast<uint32_t>(r)}; }

// Calls builtin `number` as compiled code does: pushes the arguments (last
// first), calls a stub of trap and ret, removes the arguments. r0 holds the
// result.
void CallBuiltin(Asm& a, int number, std::initializer_list<Operand> args);
void CallBuiltin(Asm& a, const char* name, std::initializer_list<Operand> args);
// A zero-terminated string bound to `label` (placed where the code is).
void EmitString(Asm& a, Asm::Label label, const std::string& text);
// [address] += 1 (uses r1).
void Increment(Asm& a, uint32_t address);
// [address] = r
void Store(Asm& a, uint32_t address, int r);

// A program's builder: `main` is the label the entry jump goes to; the
// builder binds it and writes the rest.
using ProgramBuilder = std::function<void(Asm& a, Asm::Label main)>;

// The frame of a program's main (enter 0 ... leave 0 ends the program) and
// of a thread function (its leave is followed by ret).
inline void Enter(Asm& a) { a.I(kEnter, 0); }
inline void LeaveMain(Asm& a) { a.I(kLeave, 0); }
inline void LeaveFunction(Asm& a) { a.I(kLeave, 0).Op(kRet); }
// An endless loop that gives up its slice with sleep(ms) on every pass.
void IdleForever(Asm& a, uint32_t ms = 1);

class ProgramSet {
 public:
  ProgramSet();   // becomes the compiler LoadProgram uses
  ~ProgramSet();  // gives the previous one back
  // Registers `builder` for a path (matched by its last component, any case).
  void Add(const std::string& path, ProgramBuilder builder);
  int Compiles() const;

 private:
  ProgramCompiler previous_;
};

// A run of script threads without a window: the builtins and the
// dispatcher installed, a fresh ExternalData block whose words the programs
// write their observations to, and every thread stopped at the end.
class ThreadRun {
 public:
  explicit ThreadRun(uint32_t stack_bytes = 4096);
  ~ThreadRun();
  ThreadRun(const ThreadRun&) = delete;
  ThreadRun& operator=(const ThreadRun&) = delete;

  ProgramSet programs;
  uint32_t stack_bytes;

  // Address and value of ExternalData word i.
  uint32_t WordAt(int i) const;
  int32_t Word(int i) const;
  void SetWord(int i, int32_t value);
  // Loads `path` and starts it on a thread; the thread number or -1.
  int Start(const std::string& path);
  // Waits (serving window requests) until `done` holds; false after ms.
  static bool WaitFor(const std::function<bool()>& done, int ms = 3000);
};

}  // namespace qelm::test
