// The register machine that runs compiled programs: program areas, execution
// contexts, the instruction set and the slice loop.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

// The execution context of one program on one thread. It lives in script
// memory and its layout is fixed, because the setjmp buffer is a copy of it.
struct VmContext {
  int32_t thread;        // 0  ScriptThread slot
  uint8_t state;         // 4  ContextState
  uint8_t z;             // 5  equal / zero
  uint8_t l;             // 6  signed less
  uint8_t b;             // 7  unsigned below
  uint32_t pc;           // 8  next instruction byte
  uint32_t ref_count;    // 12 address of the program area's reference count
  uint32_t program_base; // 16
  uint32_t stack_base;   // 20 lowest byte of the stack
  int32_t program_size;  // 24 P
  int32_t stack_size;    // 28 S
  uint32_t r[8];         // 32 r0..r7 (r6 frame, r7 stack pointer)
};
static_assert(sizeof(VmContext) == 64);
static_assert(offsetof(VmContext, pc) == 8 && offsetof(VmContext, r) == 32);

enum ContextState : uint8_t { kRunning = 0, kEnded = 1, kKilled = 2 };

enum RuntimeErrorCode {
  kErrDivideByZero = 0,     // "０で除算しました"
  kErrProgramOverrun = 1,   // "プログラム領域をオーバーしました"
  kErrStackOverrun = 2,     // "スタック領域をオーバーしました"
  kErrBadOpcode = 3,        // "不正な命令コードが現れました"
  kErrMemoryAccess = 4,     // "不正なメモリアクセスです"
};

// Opcodes (the number is the byte in the code).
enum Opcode : uint8_t {
  kNop = 0, kTrap = 1, kXchg = 2, kMovRR = 3, kMovRI = 4, kMovRSym = 5,
  kLdAbsB = 6, kLdAbsSB = 7, kLdAbsW = 8, kLdAbsSW = 9, kLdAbsL = 10,
  kLea = 11,
  kLdFrB = 12, kLdFrSB = 13, kLdFrW = 14, kLdFrSW = 15, kLdFrL = 16,
  kLdIndB = 17, kLdIndSB = 18, kLdIndW = 19, kLdIndSW = 20, kLdIndL = 21,
  kStAbsB = 22, kStAbsW = 23, kStAbsL = 24,
  kStFrB = 25, kStFrW = 26, kStFrL = 27,
  kStIndB = 28, kStIndW = 29, kStIndL = 30,
  kPushR = 31, kPushI = 32, kPop = 33, kEnter = 34, kLeave = 35, kCallA = 36, kCallR = 37, kRet = 38,
  kPreOp = 39, kPostOp = 40,
  kPreIncB = 41, kPostIncB = 42, kPreDecB = 43, kPostDecB = 44,
  kPreIncW = 45, kPostIncW = 46, kPreDecW = 47, kPostDecW = 48,
  kZeroAbsB = 49, kZeroAbsW = 50, kZeroAbsL = 51, kZeroFrB = 52, kZeroFrW = 53, kZeroFrL = 54,
  kCmpRR = 55, kCmpRI = 56, kSet = 57, kAddRR = 58, kAddRI = 59, kSubRR = 60, kSubRI = 61,
  kMul = 62, kDiv = 63, kMod = 64, kShl = 65, kShr = 66, kSar = 67, kNeg = 68, kNot = 69,
  kAnd = 70, kOr = 71, kXor = 72,
  kJmp = 73, kJe = 74, kJne = 75, kJg = 76, kJge = 77, kJl = 78, kJle = 79, kJa = 80, kJae = 81, kJb = 82, kJbe = 83,
  kFtoi = 84, kItof = 85, kFadd = 86, kFsub = 87, kFmul = 88, kFdiv = 89, kFmod = 90, kFneg = 91,
};
inline constexpr int kOpcodeCount = 92;

// Length in bytes of the instruction that starts with `opcode` (0 for bytes
// that are no opcode).
int InstructionLength(uint8_t opcode);

// Host pointer to a context in script memory (nullptr when the address is bad).
inline VmContext* ContextAt(ScriptAddr addr) { return Mem().As<VmContext>(addr); }

// Contexts are handled by their script address.
ScriptAddr CreateContext(uint32_t program_bytes, uint32_t stack_bytes);
ScriptAddr CloneContext(ScriptAddr parent, int32_t stack_bytes);
int FreeContext(ScriptAddr context);
int RunSlice(ScriptAddr context);
void RuntimeError(ScriptAddr context, int code);

using BuiltinHook = void (*)(uint32_t number, ScriptAddr context);
int SetBuiltinHook(BuiltinHook hook);
void NullBuiltinHook(uint32_t number, ScriptAddr context);

// The block that holds the extern variables of all programs.
int AllocExternalData(uint32_t bytes);
int FreeExternalData();
ScriptAddr ExternalDataAddress();
uint32_t ExternalDataSize();

// The reference count of a program area, changed atomically.
int32_t AddProgramReference(ScriptAddr context, int32_t delta);
// Whether a context was made by CreateContext or CloneContext and not freed.
bool IsLiveContext(ScriptAddr context);

// Called with a program area's base and size just before the area is freed
// (the export table withdraws the entries that point into it).
using AreaFreedHook = void (*)(ScriptAddr base, uint32_t bytes);
void SetAreaFreedHook(AreaFreedHook hook);

}  // namespace qelm
