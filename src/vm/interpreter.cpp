// The slice loop. Each opcode has its own handler, reached through a table
// of handler addresses (direct-threaded dispatch), that knows its length and
// operand layout. The registers, flags and pc live in locals for the slice;
// the handlers never hand their addresses out, so stores into script memory
// cannot alias them and the compiler keeps them in host registers. Every
// handler first checks that its case is the plain one: the instruction lies
// in the committed range, its loads and stores lie in it and miss the
// context's own record, the stack check passes, the divisor is not zero.
// Anything else (a runtime error, an access to the record, the end of
// committed memory, a bad opcode) goes to the checked step with the
// registers written back, which executes that one instruction with every
// check and its exact error; the loop then goes on from the record.
#include <cmath>
#include <cstring>
#include <utility>

#include "vm/checked_step.h"
#include "vm/machine_arithmetic.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm {

namespace {

BuiltinHook g_hook = NullBuiltinHook;

// Lengths by opcode: 1 byte: 0, 38; 3 bytes: 1; 5 bytes: opcode and a 32-bit
// operand; 6 bytes: opcode, register byte and a 32-bit operand; 2 bytes: the
// rest (opcode and register byte).
constexpr int LengthOf(int op) {
  if (op == 0 || op == 38) return 1;
  if (op == 1) return 3;
  if (op == 32 || op == 34 || op == 35 || op == 36 || (op >= 49 && op <= 54) || (op >= 73 && op <= 83)) return 5;
  if ((op >= 4 && op <= 16) || (op >= 22 && op <= 27) || op == 39 || op == 40 || op == 56 || op == 59 || op == 61)
    return 6;
  return op < kOpcodeCount ? 2 : 0;
}

struct LengthTable {
  uint8_t len[256];
  constexpr LengthTable() : len() {
    for (int i = 0; i < 256; ++i) len[i] = static_cast<uint8_t>(LengthOf(i));
  }
};
constexpr LengthTable kLengths;

// For each conditional jump (je .. jbe), the flag combinations that take
// it: bit (z | l << 1 | b << 2) of its mask.
struct ConditionTable {
  uint8_t mask[10];
  constexpr ConditionTable() : mask() {
    for (int j = 0; j < 10; ++j)
      for (int f = 0; f < 8; ++f)
        if (JumpTaken(kJe + j, f & 1, f & 2, f & 4)) mask[j] = static_cast<uint8_t>(mask[j] | 1 << f);
  }
};
constexpr ConditionTable kConditions;

constexpr uint32_t kLowest = ScriptMemory::kLowestAddress;
constexpr uint32_t kRecordBytes = sizeof(VmContext);

// Whether the stack block [base, base + size) lies in committed memory and
// clear of the context's record: then a push or pop whose word lies inside
// the block is a plain 4-byte access.
inline bool StackIsPlain(uint32_t base, uint32_t size, uint32_t record) {
  const uint64_t end = uint64_t{base} + size;
  return base >= kLowest && end <= Mem().CommittedEnd() &&
         (end <= record || base >= uint64_t{record} + kRecordBytes);
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// GCC merges the identical dispatch tails of the handlers into one shared
// indirect jump unless cross-jumping is off; with a jump of its own per
// handler the processor predicts each handler's successor separately.
#define QELM_UNLIKELY(x) __builtin_expect(!!(x), 0)

#if defined(__GNUC__) && !defined(__clang__)
#define QELM_HOT __attribute__((hot, optimize("no-crossjumping")))
#else
#define QELM_HOT
#endif

// Handler addresses (labels as values) are an extension of GCC and Clang.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

QELM_HOT void RunFastSlice(const ScriptAddr record, VmContext* const c) {
  uint8_t* const m = Mem().Base();
  const int32_t* const stop = detail::StopFlagPointer();
  // The context's registers, flags and stack bounds for the slice, as
  // separate locals so that the compiler can keep them in host registers;
  // the pc is held as a host pointer to the instruction (pc = code - m).
  uint32_t r[8];
  const uint8_t* code;
  uint8_t z, l, b;
  uint32_t stack_base, stack_size;
  // A push to sp is plain when sp - stack base < push_span, a pop from sp
  // (sp = r7 + 4) when sp - stack base - 4 < pop_span: its word then lies
  // inside a plain stack block; both are 0 when the block is not plain.
  uint32_t push_span, pop_span;
#define LOAD_LOCALS()                                   \
  do {                                                  \
    std::memcpy(r, c->r, sizeof r);                     \
    code = m + c->pc;                                   \
    z = c->z;                                           \
    l = c->l;                                           \
    b = c->b;                                           \
    stack_base = c->stack_base;                         \
    stack_size = static_cast<uint32_t>(c->stack_size);  \
    const bool plain_stack = StackIsPlain(stack_base, stack_size, record); \
    push_span = plain_stack && stack_size >= 4 ? stack_size - 3 : 0;     \
    pop_span = plain_stack && stack_size >= 4 ? stack_size - 4 : 0;      \
  } while (0)
#define STORE_LOCALS()                              \
  do {                                              \
    std::memcpy(c->r, r, sizeof r);                 \
    c->pc = static_cast<uint32_t>(code - m);        \
    c->z = z;                                       \
    c->l = l;                                       \
    c->b = b;                                       \
  } while (0)
  LOAD_LOCALS();
  // limit = committed end - lowest address: an access of n bytes at a is in
  // range when (a - lowest) <= limit - n. Accesses of up to 4 bytes share
  // one bound (limit - 4) and one record window widened by 3 bytes below
  // the record; the few accesses this sends to the checked step needlessly
  // are decided there exactly. An instruction that follows a fetched one
  // only needs its end below the committed end (code <= code_limit).
  int64_t limit, limit4, limit6;
  const uint8_t* code_limit;
#define REFRESH_LIMITS()                                                \
  do {                                                                  \
    limit = static_cast<int64_t>(Mem().CommittedEnd()) - kLowest;       \
    limit4 = limit - 4;                                                 \
    limit6 = limit - 6;                                                 \
    code_limit = m + kLowest + limit6;                                  \
  } while (0)
  REFRESH_LIMITS();
  const uint32_t record_window = record - 3;
  int count = 255;

#define OFFSET(a) static_cast<int64_t>(static_cast<uint32_t>((a) - kLowest))
#define IN_RANGE(a, n) (OFFSET(a) <= limit - static_cast<int64_t>(n))
#define MISSES_RECORD(a, n) (static_cast<uint32_t>((a) - record + ((n) - 1)) >= kRecordBytes + ((n) - 1))
#define PLAIN(a, n) (IN_RANGE(a, n) && MISSES_RECORD(a, n))
#define PLAIN_SMALL(a) (OFFSET(a) <= limit4 && static_cast<uint32_t>((a) - record_window) >= kRecordBytes + 3)
#define PC() static_cast<uint32_t>(code - m)
#define RD r[code[1] & 7]
#define RS r[(code[1] >> 4) & 7]
#define IMM5 Load32(code + 1)
#define IMM6 Load32(code + 2)
  // After every instruction: the stop flag, then the slice's count, then
  // the next instruction's fetch check and its handler.
#define AFTER_INSTRUCTION()                                  \
  do {                                                       \
    if (QELM_UNLIKELY(__atomic_load_n(stop, __ATOMIC_RELAXED))) goto done;  \
    if (QELM_UNLIKELY(--count == 0)) goto done;                             \
  } while (0)
#define NEXT(len)                          \
  do {                                     \
    code += (len);                         \
    AFTER_INSTRUCTION();                   \
    if (QELM_UNLIKELY(code > code_limit)) goto checked;   \
    goto* kHandlers[*code];                \
  } while (0)
#define NEXT_AT(target)                         \
  do {                                          \
    const uint32_t to = (target);               \
    code = m + to;                              \
    AFTER_INSTRUCTION();                        \
    if (QELM_UNLIKELY(OFFSET(to) > limit6)) goto checked;      \
    goto* kHandlers[*code];                     \
  } while (0)
  // After a compare the next instruction is most often a conditional jump:
  // it is decided here from the flags just set (each 0 or 1), without a
  // dispatch of its own; the stop flag and the count are tested between the
  // two as after any instruction.
#define NEXT_AFTER_COMPARE(len)                                                          \
  do {                                                                                   \
    code += (len);                                                                       \
    AFTER_INSTRUCTION();                                                                 \
    if (QELM_UNLIKELY(code > code_limit)) goto checked;                                                 \
    const unsigned jump = static_cast<unsigned>(*code) - kJe;                            \
    if (jump >= 10) goto* kHandlers[*code];                                              \
    if ((kConditions.mask[jump] >> (z | l << 1 | b << 2)) & 1) NEXT_AT(IMM5);            \
    NEXT(5);                                                                             \
  } while (0)
#define JUMP_IF(cond)  \
  do {                 \
    if (cond)          \
      NEXT_AT(IMM5);   \
    else               \
      NEXT(5);         \
  } while (0)

  static const void* const kHandlers[256] = {
      &&op_nop, &&op_trap, &&op_xchg, &&op_mov_rr, &&op_mov_ri, &&op_mov_ri,
      &&op_ld_abs_b, &&op_ld_abs_sb, &&op_ld_abs_w, &&op_ld_abs_sw, &&op_ld_abs_l, &&op_lea,
      &&op_ld_fr_b, &&op_ld_fr_sb, &&op_ld_fr_w, &&op_ld_fr_sw, &&op_ld_fr_l,
      &&op_ld_ind_b, &&op_ld_ind_sb, &&op_ld_ind_w, &&op_ld_ind_sw, &&op_ld_ind_l,
      &&op_st_abs_b, &&op_st_abs_w, &&op_st_abs_l, &&op_st_fr_b, &&op_st_fr_w, &&op_st_fr_l,
      &&op_st_ind_b, &&op_st_ind_w, &&op_st_ind_l,
      &&op_push_r, &&op_push_i, &&op_pop, &&op_enter, &&op_leave, &&op_call_a, &&op_call_r, &&op_ret,
      &&op_pre_op, &&op_post_op,
      &&op_pre_inc_b, &&op_post_inc_b, &&op_pre_dec_b, &&op_post_dec_b,
      &&op_pre_inc_w, &&op_post_inc_w, &&op_pre_dec_w, &&op_post_dec_w,
      &&op_zero_abs_b, &&op_zero_abs_w, &&op_zero_abs_l, &&op_zero_fr_b, &&op_zero_fr_w, &&op_zero_fr_l,
      &&op_cmp_rr, &&op_cmp_ri, &&op_set, &&op_add_rr, &&op_add_ri, &&op_sub_rr, &&op_sub_ri,
      &&op_mul, &&op_div, &&op_mod, &&op_shl, &&op_shr, &&op_sar, &&op_neg, &&op_not,
      &&op_and, &&op_or, &&op_xor,
      &&op_jmp, &&op_je, &&op_jne, &&op_jg, &&op_jge, &&op_jl, &&op_jle, &&op_ja, &&op_jae, &&op_jb, &&op_jbe,
      &&op_ftoi, &&op_itof, &&op_fadd, &&op_fsub, &&op_fmul, &&op_fdiv, &&op_fmod, &&op_fneg,
#define BAD4 &&checked, &&checked, &&checked, &&checked
#define BAD16 BAD4, BAD4, BAD4, BAD4
      BAD16, BAD16, BAD16, BAD16, BAD16, BAD16, BAD16, BAD16, BAD16, BAD16, BAD4,  // 92..255
#undef BAD16
#undef BAD4
  };
  static_assert(kOpcodeCount + 10 * 16 + 4 == 256);

  if (QELM_UNLIKELY(OFFSET(PC()) > limit6)) goto checked;
  goto* kHandlers[*code];

op_nop:
  NEXT(1);
op_trap: {
  const uint16_t number = Load16(code + 1);
  code += 3;
  STORE_LOCALS();
  g_hook(number, record);
  return;  // the builtin may have replaced or freed the context
}
op_xchg:
  std::swap(RD, RS);
  NEXT(2);
op_mov_rr:
  RD = RS;
  NEXT(2);
op_mov_ri:
  RD = IMM6;
  NEXT(6);

  // Loads: absolute, frame-relative and indirect, five widths each.
#define LOADS(name, type, address, len)           \
  op_ld_##name: {                                  \
    const uint32_t a = (address);                  \
    if (QELM_UNLIKELY(!PLAIN_SMALL(a))) goto checked;     \
    type v;                                        \
    std::memcpy(&v, m + a, sizeof(type));          \
    RD = static_cast<uint32_t>(v);                 \
    NEXT(len);                                     \
  }
#define LOAD_WIDTHS(form, address, len)            \
  LOADS(form##_b, uint8_t, address, len)           \
  LOADS(form##_sb, int8_t, address, len)           \
  LOADS(form##_w, uint16_t, address, len)          \
  LOADS(form##_sw, int16_t, address, len)          \
  LOADS(form##_l, uint32_t, address, len)
  LOAD_WIDTHS(abs, IMM6, 6)
  LOAD_WIDTHS(fr, r[6] + IMM6, 6)
  LOAD_WIDTHS(ind, RS, 2)
#undef LOAD_WIDTHS
#undef LOADS

op_lea:
  RD = r[6] + IMM6;
  NEXT(6);

  // Stores of the low 8, 16 or 32 bits of rS.
#define STORES(name, type, address, len)          \
  op_st_##name: {                                  \
    const uint32_t a = (address);                  \
    if (QELM_UNLIKELY(!PLAIN_SMALL(a))) goto checked;     \
    const type v = static_cast<type>(RS);          \
    std::memcpy(m + a, &v, sizeof(type));          \
    NEXT(len);                                     \
  }
#define STORE_WIDTHS(form, address, len)           \
  STORES(form##_b, uint8_t, address, len)          \
  STORES(form##_w, uint16_t, address, len)         \
  STORES(form##_l, uint32_t, address, len)
  STORE_WIDTHS(abs, IMM6, 6)
  STORE_WIDTHS(fr, r[6] + IMM6, 6)
  STORE_WIDTHS(ind, RD, 2)
#undef STORE_WIDTHS
#undef STORES

  // The stack check: (r7 - stack base) < S, unsigned.
#define STACK_OK(sp) ((sp) - stack_base < stack_size)

#define PUSH_OR_CHECKED(value)                                  \
  do {                                                          \
    const uint32_t v = (value);                                 \
    const uint32_t sp = r[7] - 4;                               \
    if (QELM_UNLIKELY(sp - stack_base >= push_span)) goto checked;             \
    r[7] = sp;                                                  \
    std::memcpy(m + sp, &v, 4);                                 \
  } while (0)
#define POP_OR_CHECKED(out)                                     \
  do {                                                          \
    const uint32_t sp = r[7] + 4;                               \
    if (QELM_UNLIKELY(sp - stack_base - 4 >= pop_span)) goto checked;          \
    r[7] = sp;                                                  \
    (out) = Load32(m + sp - 4);                                 \
  } while (0)

op_push_r:
  PUSH_OR_CHECKED(RS);
  NEXT(2);
op_push_i:
  PUSH_OR_CHECKED(IMM5);
  NEXT(5);
op_pop: {
  uint32_t v;
  POP_OR_CHECKED(v);
  RD = v;
  NEXT(2);
}
op_enter: {
  // r7 = r7 - 24 - n; r1..r6 saved at r7 + n; r6 = r7 + n + 20.
  const uint32_t n = IMM5;
  const uint32_t sp = r[7] - 24 - n;
  const uint32_t at = sp + n;
  if (QELM_UNLIKELY(!STACK_OK(sp) || !PLAIN(at, 24))) goto checked;
  r[7] = sp;
  std::memcpy(m + at, &r[1], 24);
  r[6] = at + 20;
  NEXT(5);
}
op_leave: {
  const uint32_t n = IMM5;
  if (r[7] - stack_base + n + 24 >= stack_size) {
    c->state = kEnded;  // the outermost frame: the context ends
    code += 5;
    goto done;
  }
  const uint32_t at = r[7] + n;
  if (QELM_UNLIKELY(!PLAIN(at, 24))) goto checked;
  std::memcpy(&r[1], m + at, 24);
  r[7] = at + 24;
  NEXT(5);
}
op_call_a: {
  const uint32_t target = IMM5;
  PUSH_OR_CHECKED(PC() + 5);
  NEXT_AT(target);
}
op_call_r: {
  const uint32_t target = RS;
  if (QELM_UNLIKELY(target == 0)) goto checked;
  PUSH_OR_CHECKED(PC() + 2);
  NEXT_AT(target);
}
op_ret: {
  uint32_t target;
  POP_OR_CHECKED(target);
  if (target == 0xFFFFFFFFu) {
    c->state = kEnded;
    code = m + target;
    goto done;
  }
  NEXT_AT(target);
}

  // Read-modify-write of the value at rS; rD gets the new (pre) or the old
  // (post) value.
// The operands are read before the store, which may overwrite them.
#define MODIFY(name, type, delta, pre, len)        \
  op_##name: {                                      \
    const uint32_t a = RS;                          \
    uint32_t& dst = RD;                             \
    if (QELM_UNLIKELY(!PLAIN_SMALL(a))) goto checked;      \
    type v;                                         \
    std::memcpy(&v, m + a, sizeof(type));           \
    const type nv = static_cast<type>(v + (delta)); \
    std::memcpy(m + a, &nv, sizeof(type));          \
    dst = (pre) ? nv : v;                           \
    NEXT(len);                                      \
  }
  MODIFY(pre_op, uint32_t, IMM6, true, 6)
  MODIFY(post_op, uint32_t, IMM6, false, 6)
  MODIFY(pre_inc_b, uint8_t, 1, true, 2)
  MODIFY(post_inc_b, uint8_t, 1, false, 2)
  MODIFY(pre_dec_b, uint8_t, -1, true, 2)
  MODIFY(post_dec_b, uint8_t, -1, false, 2)
  MODIFY(pre_inc_w, uint16_t, 1, true, 2)
  MODIFY(post_inc_w, uint16_t, 1, false, 2)
  MODIFY(pre_dec_w, uint16_t, -1, true, 2)
  MODIFY(post_dec_w, uint16_t, -1, false, 2)
#undef MODIFY

  // Zero tests set Z only.
#define ZERO(name, type, address)                 \
  op_zero_##name: {                                \
    const uint32_t a = (address);                  \
    if (QELM_UNLIKELY(!PLAIN_SMALL(a))) goto checked;     \
    type v;                                        \
    std::memcpy(&v, m + a, sizeof(type));          \
    z = v == 0;                                  \
    NEXT(5);                                       \
  }
  ZERO(abs_b, uint8_t, IMM5)
  ZERO(abs_w, uint16_t, IMM5)
  ZERO(abs_l, uint32_t, IMM5)
  ZERO(fr_b, uint8_t, r[6] + IMM5)
  ZERO(fr_w, uint16_t, r[6] + IMM5)
  ZERO(fr_l, uint32_t, r[6] + IMM5)
#undef ZERO

#define COMPARE(x, y)                                                  \
  do {                                                                 \
    const uint32_t cx = (x), cy = (y);                                 \
    z = cx == cy;                                                    \
    l = static_cast<int32_t>(cx) < static_cast<int32_t>(cy);         \
    b = cx < cy;                                                     \
  } while (0)
op_cmp_rr:
  COMPARE(RD, RS);
  NEXT_AFTER_COMPARE(2);
op_cmp_ri:
  COMPARE(RD, IMM6);
  NEXT_AFTER_COMPARE(6);
op_set:
  RD = RS == 0;
  NEXT(2);
op_add_rr:
  RD += RS;
  NEXT(2);
op_add_ri:
  RD += IMM6;
  NEXT(6);
op_sub_rr:
  COMPARE(RD, RS);
  RD -= RS;
  NEXT_AFTER_COMPARE(2);
op_sub_ri: {
  const uint32_t v = IMM6;
  COMPARE(RD, v);
  RD -= v;
  NEXT_AFTER_COMPARE(6);
}
op_mul:
  RD *= RS;
  NEXT(2);
op_div:
  if (QELM_UNLIKELY(RS == 0)) goto checked;
  RD = Divide(RD, RS);
  NEXT(2);
op_mod:
  if (QELM_UNLIKELY(RS == 0)) goto checked;
  RD = Remainder(RD, RS);
  NEXT(2);
op_shl:
  RD <<= (RS & 31);
  NEXT(2);
op_shr:
  RD >>= (RS & 31);
  NEXT(2);
op_sar:
  RD = static_cast<uint32_t>(static_cast<int32_t>(RD) >> (RS & 31));
  NEXT(2);
op_neg:
  RD = 0u - RS;
  NEXT(2);
op_not:
  RD = ~RS;
  NEXT(2);
op_and:
  RD &= RS;
  NEXT(2);
op_or:
  RD |= RS;
  NEXT(2);
op_xor:
  RD ^= RS;
  NEXT(2);

op_jmp:
  NEXT_AT(IMM5);
op_je:
  JUMP_IF(z);
op_jne:
  JUMP_IF(!z);
op_jg:
  JUMP_IF(!l && !z);
op_jge:
  JUMP_IF(!l || z);
op_jl:
  JUMP_IF(l && !z);
op_jle:
  JUMP_IF(l || z);
op_ja:
  JUMP_IF(!b && !z);
op_jae:
  JUMP_IF(!b || z);
op_jb:
  JUMP_IF(b && !z);
op_jbe:
  JUMP_IF(b || z);

op_ftoi:
  RD = FloatToInt(AsFloat(RS));
  NEXT(2);
op_itof:
  RD = AsBits(static_cast<float>(static_cast<int32_t>(RS)));
  NEXT(2);
op_fadd:
  RD = AsBits(AsFloat(RD) + AsFloat(RS));
  NEXT(2);
op_fsub: {
  const float x = AsFloat(RD), y = AsFloat(RS);
  z = x == y;  // false when either is a NaN
  l = x < y;
  b = 0;
  RD = AsBits(x - y);
  NEXT(2);
}
op_fmul:
  RD = AsBits(AsFloat(RD) * AsFloat(RS));
  NEXT(2);
op_fdiv:
  RD = AsBits(AsFloat(RD) / AsFloat(RS));
  NEXT(2);
op_fmod:
  RD = AsBits(std::fmod(AsFloat(RD), AsFloat(RS)));
  NEXT(2);
op_fneg:
  RD = RS ^ 0x80000000u;
  NEXT(2);

checked:
  // The instruction at pc, which is not the plain case, with every check.
  STORE_LOCALS();
  if (!CheckedStep(record, c)) return;  // a trap or a runtime error
  LOAD_LOCALS();
  REFRESH_LIMITS();
  if (c->state != kRunning) return;  // ended, or the record was overwritten
  if (__atomic_load_n(stop, __ATOMIC_RELAXED)) return;
  if (--count == 0) return;
  if (QELM_UNLIKELY(OFFSET(PC()) > limit6)) goto checked;
  goto* kHandlers[*code];

done:
  STORE_LOCALS();

#undef JUMP_IF
#undef NEXT_AFTER_COMPARE
#undef NEXT
#undef NEXT_AT
#undef AFTER_INSTRUCTION
#undef REFRESH_LIMITS
#undef OFFSET
#undef PLAIN_SMALL
#undef PC
#undef IMM6
#undef IMM5
#undef RS
#undef RD
#undef PLAIN
#undef MISSES_RECORD
#undef IN_RANGE
#undef COMPARE
#undef STACK_OK
#undef PUSH_OR_CHECKED
#undef POP_OR_CHECKED
#undef LOAD_LOCALS
#undef STORE_LOCALS
}

#pragma GCC diagnostic pop

}  // namespace

int InstructionLength(uint8_t opcode) { return kLengths.len[opcode]; }

int SetBuiltinHook(BuiltinHook hook) {
  g_hook = hook ? hook : NullBuiltinHook;
  return 1;
}

BuiltinHook InstalledBuiltinHook() { return g_hook; }

void NullBuiltinHook(uint32_t, ScriptAddr) {}

int RunSlice(ScriptAddr context) {
  if (IsStopSet()) return 1;
  VmContext* c = ContextAt(context);
  if (!c || c->state != kRunning) return 1;
  RunFastSlice(context, c);
  return 1;
}

}  // namespace qelm
