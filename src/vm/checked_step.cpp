// One instruction executed with every check the machine makes: the fetch
// and every load, store and stack access checked against the committed
// range of script memory, accesses to the context's own record seen through
// to the live registers, and each runtime error raised at its instruction.
// The fast slice loop hands every instruction it does not handle itself to
// this step; a slice made of these steps alone is the reference the fast
// loop is tested against.
#include <cmath>
#include <cstring>

#include "vm/checked_step.h"
#include "vm/machine_arithmetic.h"

#define QELM_INLINE inline __attribute__((always_inline))

namespace qelm {

namespace {

class CheckedMachine {
 public:
  CheckedMachine(ScriptAddr addr, VmContext* c)
      : addr_(addr), c_(c), base_(Mem().Base()), end_(Mem().CommittedEnd()),
        s_(*c) {}

  // One instruction; when the slice goes on, the registers are written
  // back to the record.
  bool StepAndWriteBack() {
    if (!Step()) return false;
    *c_ = s_;
    return true;
  }

 private:
  // Range check with a refresh of the committed end, which other threads may
  // have raised since the slice began.
  QELM_INLINE bool Ok(uint32_t a, uint32_t n) {
    if (a >= ScriptMemory::kLowestAddress && uint64_t{a} + n <= end_) return true;
    end_ = Mem().CommittedEnd();
    return a >= ScriptMemory::kLowestAddress && uint64_t{a} + n <= end_;
  }
  // A script may read or write its own context record; those accesses see
  // and change the live registers, as if the record were used in place.
  QELM_INLINE bool TouchesRecord(uint32_t a, uint32_t n) const {
    return uint64_t{a} + n > addr_ && a < uint64_t{addr_} + sizeof(VmContext);
  }
  template <class T>
  QELM_INLINE bool Load(uint32_t a, T& out) {
    if (!Ok(a, sizeof(T))) return Fault(kErrMemoryAccess);
    if (TouchesRecord(a, sizeof(T))) *c_ = s_;
    std::memcpy(&out, base_ + a, sizeof(T));
    return true;
  }
  template <class T>
  QELM_INLINE bool Store(uint32_t a, T v) {
    if (!Ok(a, sizeof(T))) return Fault(kErrMemoryAccess);
    if (TouchesRecord(a, sizeof(T))) {
      *c_ = s_;
      std::memcpy(base_ + a, &v, sizeof(T));
      s_ = *c_;
      return true;
    }
    std::memcpy(base_ + a, &v, sizeof(T));
    return true;
  }
  // Load of width w (0 unsigned byte, 1 signed byte, 2 unsigned 16, 3 signed 16, 4 32-bit).
  QELM_INLINE bool LoadWidth(int w, uint32_t a, uint32_t& out) {
    switch (w) {
      case 0: { uint8_t v = 0; if (!Load(a, v)) return false; out = v; return true; }
      case 1: { int8_t v = 0; if (!Load(a, v)) return false; out = static_cast<uint32_t>(int32_t{v}); return true; }
      case 2: { uint16_t v = 0; if (!Load(a, v)) return false; out = v; return true; }
      case 3: { int16_t v = 0; if (!Load(a, v)) return false; out = static_cast<uint32_t>(int32_t{v}); return true; }
      default: return Load(a, out);
    }
  }
  // Store of width w (0 byte, 1 16-bit, 2 32-bit).
  QELM_INLINE bool StoreWidth(int w, uint32_t a, uint32_t v) {
    switch (w) {
      case 0: return Store(a, static_cast<uint8_t>(v));
      case 1: return Store(a, static_cast<uint16_t>(v));
      default: return Store(a, v);
    }
  }
  // Moves r7 by delta and checks it against the stack: (r7 - base) < S.
  QELM_INLINE bool MoveStack(int32_t delta) {
    s_.r[7] += static_cast<uint32_t>(delta);
    if (s_.r[7] - s_.stack_base < static_cast<uint32_t>(s_.stack_size)) return true;
    return Fault(kErrStackOverrun);
  }
  QELM_INLINE bool Push(uint32_t v) { return MoveStack(-4) && Store(s_.r[7], v); }
  QELM_INLINE bool Pop(uint32_t& v) { return MoveStack(4) && Load(s_.r[7] - 4, v); }
  QELM_INLINE void Compare(uint32_t a, uint32_t b) {
    s_.z = a == b;
    s_.l = static_cast<int32_t>(a) < static_cast<int32_t>(b);
    s_.b = a < b;
  }
  QELM_INLINE bool Condition(int op) const { return JumpTaken(op, s_.z, s_.l, s_.b); }
  bool Fault(int code) {
    *c_ = s_;
    RuntimeError(addr_, code);
    return false;
  }
  bool Enter(uint32_t n);
  bool Leave(uint32_t n);
  // Executes one instruction; false ends the slice (the context is written
  // back already when it returns false).
  bool Step();

  ScriptAddr addr_;
  VmContext* c_;
  uint8_t* base_;
  uint64_t end_;
  VmContext s_;
};

bool CheckedMachine::Enter(uint32_t n) {
  if (!MoveStack(-24 - static_cast<int32_t>(n))) return false;
  const uint32_t at = s_.r[7] + n;
  if (Ok(at, 24) && !TouchesRecord(at, 24)) {
    std::memcpy(base_ + at, &s_.r[1], 24);  // r1..r6 in one checked block
  } else {
    for (int i = 0; i < 6; ++i)
      if (!Store(at + 4u * static_cast<uint32_t>(i), s_.r[1 + i])) return false;
  }
  s_.r[6] = at + 20;
  return true;
}

bool CheckedMachine::Leave(uint32_t n) {
  if (s_.r[7] - s_.stack_base + n + 24 >= static_cast<uint32_t>(s_.stack_size)) {
    s_.state = kEnded;  // the outermost frame: the context ends
    return true;
  }
  uint32_t saved[6];
  const uint32_t at = s_.r[7] + n;
  if (Ok(at, 24) && !TouchesRecord(at, 24)) {
    std::memcpy(saved, base_ + at, 24);
  } else {
    for (int i = 0; i < 6; ++i)
      if (!Load(at + 4u * static_cast<uint32_t>(i), saved[i])) return false;
  }
  std::memcpy(&s_.r[1], saved, 24);
  s_.r[7] = at + 24;
  return true;
}

QELM_INLINE bool CheckedMachine::Step() {
  const uint32_t pc = s_.pc;
  // The longest instruction is 6 bytes; only near the end of memory is the
  // exact length checked.
  if (!Ok(pc, 6) && !Ok(pc, 1)) return Fault(kErrMemoryAccess);
  const uint8_t* code = base_ + pc;
  const uint8_t op = code[0];
  const int len = InstructionLength(op);
  if (len == 0) return Fault(kErrBadOpcode);
  if (len > 1 && !Ok(pc, static_cast<uint32_t>(len))) return Fault(kErrMemoryAccess);
  const uint8_t rb = len >= 2 ? code[1] : 0;
  uint32_t& rd = s_.r[rb & 7];
  uint32_t& rs = s_.r[(rb >> 4) & 7];
  uint32_t imm = 0;
  if (len == 5) std::memcpy(&imm, code + 1, 4);
  if (len == 6) std::memcpy(&imm, code + 2, 4);
  s_.pc = pc + static_cast<uint32_t>(len);

  switch (op) {
    case kNop: return true;
    case kTrap: {
      uint16_t number;
      std::memcpy(&number, code + 1, 2);
      *c_ = s_;
      InstalledBuiltinHook()(number, addr_);
      return false;  // the builtin may have replaced or freed the context
    }
    case kXchg: std::swap(rd, rs); return true;
    case kMovRR: rd = rs; return true;
    case kMovRI: case kMovRSym: rd = imm; return true;
    case kLdAbsB: case kLdAbsSB: case kLdAbsW: case kLdAbsSW: case kLdAbsL:
      return LoadWidth(op - kLdAbsB, imm, rd);
    case kLea: rd = s_.r[6] + imm; return true;
    case kLdFrB: case kLdFrSB: case kLdFrW: case kLdFrSW: case kLdFrL:
      return LoadWidth(op - kLdFrB, s_.r[6] + imm, rd);
    case kLdIndB: case kLdIndSB: case kLdIndW: case kLdIndSW: case kLdIndL:
      return LoadWidth(op - kLdIndB, rs, rd);
    case kStAbsB: case kStAbsW: case kStAbsL: return StoreWidth(op - kStAbsB, imm, rs);
    case kStFrB: case kStFrW: case kStFrL: return StoreWidth(op - kStFrB, s_.r[6] + imm, rs);
    case kStIndB: case kStIndW: case kStIndL: return StoreWidth(op - kStIndB, rd, rs);
    case kPushR: return Push(rs);
    case kPushI: return Push(imm);
    case kPop: {
      uint32_t v = 0;
      if (!Pop(v)) return false;
      rd = v;
      return true;
    }
    case kEnter: return Enter(imm);
    case kLeave: return Leave(imm);
    case kCallA:
      if (!Push(s_.pc)) return false;
      s_.pc = imm;
      return true;
    case kCallR: {
      if (rs == 0) return Fault(kErrProgramOverrun);
      const uint32_t target = rs;
      if (!Push(s_.pc)) return false;
      s_.pc = target;
      return true;
    }
    case kRet: {
      uint32_t target = 0;
      if (!Pop(target)) return false;
      s_.pc = target;
      if (target == 0xFFFFFFFFu) s_.state = kEnded;
      return true;
    }
    case kPreOp: case kPostOp: {
      uint32_t v = 0;
      if (!Load(rs, v)) return false;
      const uint32_t nv = v + imm;
      if (!Store(rs, nv)) return false;
      rd = op == kPreOp ? nv : v;
      return true;
    }
    case kPreIncB: case kPostIncB: case kPreDecB: case kPostDecB: {
      uint8_t v = 0;
      if (!Load(rs, v)) return false;
      const uint8_t nv = static_cast<uint8_t>(op == kPreIncB || op == kPostIncB ? v + 1 : v - 1);
      if (!Store(rs, nv)) return false;
      rd = op == kPreIncB || op == kPreDecB ? nv : v;
      return true;
    }
    case kPreIncW: case kPostIncW: case kPreDecW: case kPostDecW: {
      uint16_t v = 0;
      if (!Load(rs, v)) return false;
      const uint16_t nv = static_cast<uint16_t>(op == kPreIncW || op == kPostIncW ? v + 1 : v - 1);
      if (!Store(rs, nv)) return false;
      rd = op == kPreIncW || op == kPreDecW ? nv : v;
      return true;
    }
    case kZeroAbsB: case kZeroAbsW: case kZeroAbsL: case kZeroFrB: case kZeroFrW: case kZeroFrL: {
      const int w = (op - kZeroAbsB) % 3;
      const uint32_t a = op >= kZeroFrB ? s_.r[6] + imm : imm;
      uint32_t v = 0;
      if (!LoadWidth(w * 2, a, v)) return false;
      s_.z = v == 0;
      return true;
    }
    case kCmpRR: Compare(rd, rs); return true;
    case kCmpRI: Compare(rd, imm); return true;
    case kSet: rd = rs == 0; return true;
    case kAddRR: rd += rs; return true;
    case kAddRI: rd += imm; return true;
    case kSubRR: Compare(rd, rs); rd -= rs; return true;
    case kSubRI: Compare(rd, imm); rd -= imm; return true;
    case kMul: rd *= rs; return true;
    case kDiv: if (rs == 0) return Fault(kErrDivideByZero); rd = Divide(rd, rs); return true;
    case kMod: if (rs == 0) return Fault(kErrDivideByZero); rd = Remainder(rd, rs); return true;
    case kShl: rd <<= (rs & 31); return true;
    case kShr: rd >>= (rs & 31); return true;
    case kSar: rd = static_cast<uint32_t>(static_cast<int32_t>(rd) >> (rs & 31)); return true;
    case kNeg: rd = 0u - rs; return true;
    case kNot: rd = ~rs; return true;
    case kAnd: rd &= rs; return true;
    case kOr: rd |= rs; return true;
    case kXor: rd ^= rs; return true;
    case kJmp: s_.pc = imm; return true;
    case kJe: case kJne: case kJg: case kJge: case kJl: case kJle: case kJa: case kJae: case kJb: case kJbe:
      if (Condition(op)) s_.pc = imm;
      return true;
    case kFtoi: rd = FloatToInt(AsFloat(rs)); return true;
    case kItof: rd = AsBits(static_cast<float>(static_cast<int32_t>(rs))); return true;
    case kFadd: rd = AsBits(AsFloat(rd) + AsFloat(rs)); return true;
    case kFsub: {
      const float a = AsFloat(rd), b = AsFloat(rs);
      s_.z = a == b;  // false when either is a NaN
      s_.l = a < b;
      s_.b = 0;
      rd = AsBits(a - b);
      return true;
    }
    case kFmul: rd = AsBits(AsFloat(rd) * AsFloat(rs)); return true;
    case kFdiv: rd = AsBits(AsFloat(rd) / AsFloat(rs)); return true;
    case kFmod: rd = AsBits(std::fmod(AsFloat(rd), AsFloat(rs))); return true;
    case kFneg: rd = rs ^ 0x80000000u; return true;
    default: return Fault(kErrBadOpcode);
  }
}

}  // namespace

bool CheckedStep(ScriptAddr context, VmContext* c) {
  CheckedMachine machine(context, c);
  return machine.StepAndWriteBack();
}

}  // namespace qelm
