// Code for expression trees: values into the current register, conditions
// straight into compares and conditional jumps, and calls.
#include <cstring>

#include "compiler/internal.h"
#include "vm/vm.h"

namespace qelm::cc {

namespace {

// The load tables share one order: 32-bit, signed char, unsigned char, signed short, unsigned
// short. The index is a node's kind minus the first kind of its family, so the node kinds and
// these tables must stay in step.
const char* const kLoadNames[] = {"movl", "movsbl", "movbl", "movswl", "movwl"};
const uint8_t kLoadAbs[] = {kLdAbsL, kLdAbsSB, kLdAbsB, kLdAbsSW, kLdAbsW};
const uint8_t kLoadFrame[] = {kLdFrL, kLdFrSB, kLdFrB, kLdFrSW, kLdFrW};
const uint8_t kLoadInd[] = {kLdIndL, kLdIndSB, kLdIndB, kLdIndSW, kLdIndW};

const char* SymbolName(int32_t symbol) { return g->symbols[symbol].name; }

struct BinaryOp {
  uint8_t opcode;
  const char* name;
};

// Kinds that differ only in signedness share an opcode, except the right shifts, where kNSar and
// kNShr stay apart. A kind without an entry ends the compile with an internal error.
BinaryOp BinaryOpOf(int32_t kind) {
  switch (kind) {
    case kNMul: case kNUMul: return {kMul, "mul"};
    case kNDiv: case kNUDiv: return {kDiv, "div"};
    case kNMod: case kNUMod: return {kMod, "mod"};
    case kNAdd: return {kAddRR, "add"};
    case kNSub: return {kSubRR, "sub"};
    case kNSar: return {kSar, "sar"};
    case kNShr: return {kShr, "shr"};
    case kNShl: case kNUShl: return {kShl, "shl"};
    case kNAnd: return {kAnd, "and"};
    case kNOr: return {kOr, "or"};
    case kNXor: return {kXor, "xor"};
    case kNFMul: return {kFmul, "fmul"};
    case kNFDiv: return {kFdiv, "fdiv"};
    case kNFMod: return {kFmod, "fmod"};
    case kNFAdd: return {kFadd, "fadd"};
    case kNFSub: return {kFsub, "fsub"};
    default: CompileError(kErrInternal);
  }
}

bool IsBinaryKind(int32_t k) {
  return (k >= kNMul && k <= kNUShl) || k == kNAnd || k == kNOr || k == kNXor || (k >= kNFMul && k <= kNFSub);
}

void EmitOperation(int32_t kind) {
  const BinaryOp op = BinaryOpOf(kind);
  EmitRR(op.opcode, DReg(), SReg());
  ListingPrint("\t%s\t\tr%d, r%d\n", op.name, DReg(), SReg());
}

// Evaluates the right operand first and pushes it, so that after the pop the left value is in DReg
// and the right one in SReg. EmitOperation relies on that order for subtraction, division and
// shifts.
void BinaryStep(int left, int right) {
  GenExpr(right);
  PushReg();
  GenExpr(left);
  PopReg();
}

void MovImm(int32_t value) {
  const int r = DReg();
  EmitRI(kMovRI, r, r, static_cast<uint32_t>(value));
  ListingPrint("\tmovl\tr%d, $%d\n", r, value);
}

// A function symbol's value is a label number, not an address, so the operand is written through
// ReferenceLabel.
void MovFunction(int32_t symbol) {
  const int r = DReg();
  EmitRR(kMovRSym, r, r);
  EmitDword(ReferenceLabel(g->symbols[symbol].value));
  ListingPrint("\tmovl\tr%d, $%s\n", r, SymbolName(symbol));
}

void UnaryOperation(int32_t kind) {
  static const struct {
    int32_t kind;
    uint8_t opcode;
    const char* line;
  } kOps[] = {
      {kNNeg, kNeg, "\tneg\t\tr%d\n"},   {kNLogNot, kSet, "\tset\t\tr%d\n"}, {kNBitNot, kNot, "\tnot\t\tr%d\n"},
      {kNFtoi, kFtoi, "\tftoi\t\tr%d\n"}, {kNItof, kItof, "\titof\t\tr%d\n"}, {kNFNeg, kFneg, "\tfneg\t\tr%d\n"},
  };
  for (const auto& op : kOps) {
    if (op.kind != kind) continue;
    const int r = DReg();
    EmitRR(op.opcode, r, r);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    ListingPrint(op.line, r);
#pragma GCC diagnostic pop
  }
}

void IncDec(int32_t kind) {
  static const struct {
    uint8_t opcode;
    const char* line;
  } kOps[] = {
      {kPostIncB, "\tpostinc\t(r%d)\n"}, {kPreIncB, "\tpreinc\t(r%d)\n"}, {kPostDecB, "\tpostdec\t(r%d)\n"},
      {kPreDecB, "\tpredec\t(r%d)\n"},   {kPostIncW, "\tpostinc\t(r%d)\n"}, {kPreIncW, "\tpreinc\t(r%d)\n"},
      {kPostDecW, "\tpostdec\t(r%d)\n"}, {kPreDecW, "\tpredec\t(r%d)\n"},
  };
  // The table is indexed by distance from kNPostInc8, so its rows must follow the node kinds: post
  // and pre increment, post and pre decrement, first for 8 bits, then for 16. The register holds
  // the variable's address on entry.
  const auto& op = kOps[kind - kNPostInc8];
  const int r = DReg();
  EmitRR(op.opcode, r, r);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  ListingPrint(op.line, r);
#pragma GCC diagnostic pop
}

const char* const kStoreNames[] = {"movb", "movw", "movl"};

int WidthIndex(int32_t width) { return width == 1 ? 0 : width == 2 ? 1 : 2; }

// Expects the address in DReg and the value in SReg, as left by generating the value, pushing it,
// generating the address and popping.
void StoreIndirect(int width) {
  const int w = WidthIndex(width);
  const uint8_t ops[] = {kStIndB, kStIndW, kStIndL};
  EmitRR(ops[w], DReg(), SReg());
  ListingPrint("\t%s\t(r%d), r%d\n", kStoreNames[w], DReg(), SReg());
  // An assignment is itself an expression, so the stored value, not the address, has to become the
  // current register.
  SwapDS();
}

// Generates the value before looking at the target. A global or a local is then stored to directly
// by address or frame offset, which leaves the value in its register; other targets need their
// address computed into a second register.
void GenAssignment(int n) {
  const int32_t kind = Nw(n, 0);
  const int width = kind == kNAssign ? 4 : (kind == kNAssignSB || kind == kNAssignUB) ? 1 : 2;
  const int w = WidthIndex(width);
  const int lv = Nw(n, 1);
  GenExpr(Nw(n, 2));
  const int r = DReg();
  switch (Nw(lv, 0)) {
    case kNGlobal: {
      const uint8_t ops[] = {kStAbsB, kStAbsW, kStAbsL};
      EmitRI(ops[w], r, r, static_cast<uint32_t>(Nw(lv, 1)));
      ListingPrint("\t%s\t%s, r%d\n", kStoreNames[w], SymbolName(Nw(lv, 2)), r);
      return;
    }
    case kNLocal: {
      const uint8_t ops[] = {kStFrB, kStFrW, kStFrL};
      // Locals are addressed relative to register 6, with the offset from the node.
      EmitRI(ops[w], 6, r, static_cast<uint32_t>(Nw(lv, 1)));
      ListingPrint("\t%s\t%d(r%d), r%d\n", kStoreNames[w], Nw(lv, 1), 6, r);
      return;
    }
    default:
      PushReg();
      // For a kNIndirect target GenExpr yields the address, not the contents, since only the load
      // kinds read memory.
      GenExpr(lv);
      PopReg();
      StoreIndirect(width);
  }
}

void GenCompound(int n) {
  const int32_t kind = Nw(n, 0);
  const int lv = Nw(n, 1);
  // Both forms give an address when generated: the child of an indirection is one already, and a
  // global or local node evaluates to its own address.
  const int address = Nw(lv, 0) == kNIndirect ? Nw(lv, 1) : lv;
  static const uint8_t kLoads[] = {kLdIndL, kLdIndSB, kLdIndB, kLdIndSW, kLdIndW};
  // The variant follows the order of the load tables, so 0 is 4 bytes wide, 1 and 2 are one byte,
  // 3 and 4 are two.
  const int variant = kind - kNCompound;
  const int width = variant == 0 ? 4 : variant <= 2 ? 1 : 2;
  GenExpr(Nw(n, 2));
  PushReg();
  GenExpr(address);
  PopReg();
  const int d = DReg();
  EmitRR(kLoads[variant], d, d);
  ListingPrint("\t%s\tr%d, (r%d)\n", kLoadNames[variant], d, d);
  // DReg holds the value just loaded and SReg the right operand, so x -= y computes x - y. The
  // operation is stored as a node kind in the fourth word.
  EmitOperation(Nw(n, 3));
  PushReg();
  GenExpr(address);
  PopReg();
  StoreIndirect(width);
}

// Both arms must meet at l2 with the same register map and with their value in the same register,
// since the code after it cannot know which arm ran. The map is therefore restored to its entry
// state after each arm, and the second value is moved to the register the first one used.
void GenConditional(int n) {
  const int old_floor = BeginRegion();
  const RegisterMap entry = SaveMap();
  const int l1 = NewLabel();
  GenCondJump(Nw(n, 1), 0, l1);
  GenExpr(Nw(n, 2));
  RestoreMap(entry);
  const int r = DReg();
  const int l2 = NewLabel();
  Jump(l2);
  PlaceLabel(l1);
  GenExpr(Nw(n, 3));
  RestoreMap(entry);
  MoveTo(r, true);
  PlaceLabel(l2);
  EndRegion(old_floor);
}

// Turns a condition into 0 or 1. Its node kind must be one that GenCondJump handles itself, as
// comparisons and the logical operators are: GenCondJump falls back on GenExpr for other kinds,
// which would come back here without end.
void GenTruthValue(int n) {
  const int old_floor = BeginRegion();
  const int l1 = NewLabel();
  GenCondJump(n, 1, l1);
  // The register is chosen once, after the condition, because both paths have to write the same
  // one.
  const int r = DReg();
  EmitRI(kMovRI, r, r, 0);
  ListingPrint("\tmovl\tr%d, $0\n", r);
  const int l2 = NewLabel();
  Jump(l2);
  PlaceLabel(l1);
  EmitRI(kMovRI, r, r, 1);
  ListingPrint("\tmovl\tr%d, $1\n", r);
  PlaceLabel(l2);
  EndRegion(old_floor);
}

void PushArgument(int arg) {
  switch (Nw(arg, 0)) {
    case kNConst:
      // A constant is pushed as its raw 32 bits without using a register, which also serves for
      // floats, whose bit pattern is what the node holds.
      EmitI(kPushI, static_cast<uint32_t>(Nw(arg, 1)));
      ListingPrint("\tpush\t$%d\n", Nw(arg, 1));
      return;
    case kNFunc:
      MovFunction(Nw(arg, 1));
      break;
    case kNAddr:
      GenExpr(Nw(arg, 1));
      break;
    default:
      GenExpr(arg);
  }
  const int r = DReg();
  EmitRR(kPushR, 7, r);
  ListingPrint("\tpush\tr%d\n", r);
}

// Pushes the arguments, then evaluates the callee if it is not a plain function name, calls, and
// removes the arguments from the stack.
void GenCall(int n) {
  const int old_floor = BeginRegion();
  int count = 0;
  // The parser builds this list with the last argument at its head, so the last one is pushed
  // first and the first one ends up on top of the stack.
  for (int cell = Nw(n, 2); cell; cell = Nw(cell, 1)) {
    PushArgument(Nw(cell, 0));
    ++count;
  }
  const int callee = Nw(n, 1);
  if (Nw(callee, 0) == kNFunc) {
    // Register 0 is made current before the call, so the code that follows finds the result there.
    MoveTo(0, true);
    EmitByte(kCallA);
    EmitDword(ReferenceLabel(g->symbols[Nw(callee, 1)].value));
    ListingPrint("\tcall\t%s\n", SymbolName(Nw(callee, 1)));
  } else {
    GenExpr(callee);
    MoveTo(0, true);
    EmitRR(kCallR, 0, 0);
    ListingPrint("\tcall\tr%d\n", 0);
  }
  if (count) {
    // The caller cleans up: each argument took 4 bytes, so three arguments add 12 to the stack
    // register, 7.
    EmitRI(kAddRI, 7, 7, static_cast<uint32_t>(4 * count));
    ListingPrint("\tadd\t\tr%d, $%d\n", 7, 4 * count);
  }
  EndRegion(old_floor);
}

struct Jcc {
  uint8_t opcode;
  const char* name;
};

// Kinds come in threes, as Relational numbers them: signed, unsigned, float. Float kinds share the
// signed jumps, and sense 0 selects the opposite jump: kind 49 gives jg for sense 1 and jle for
// sense 0.
Jcc JumpFor(int32_t kind, int sense) {
  static const Jcc jg{kJg, "jg"}, jle{kJle, "jle"}, ja{kJa, "ja"}, jbe{kJbe, "jbe"}, jge{kJge, "jge"},
      jl{kJl, "jl"}, jae{kJae, "jae"}, jb{kJb, "jb"}, je{kJe, "je"}, jne{kJne, "jne"};
  switch (kind) {
    case 49: case 51: return sense ? jg : jle;
    case 50: return sense ? ja : jbe;
    case 52: case 54: return sense ? jge : jl;
    case 53: return sense ? jae : jb;
    case 55: case 57: return sense ? jl : jge;
    case 56: return sense ? jb : jae;
    case 58: case 60: return sense ? jle : jg;
    case 59: return sense ? jbe : ja;
    case 61: return sense ? je : jne;
    default: return sense ? jne : je;
  }
}

}  // namespace

void GenString(int n) {
  const int32_t length = Nw(n, 2);
  const char* text = g->text + Nw(n, 1);
  ListingPrint("_s%d:\n", g->string_counter);
  ListStringText(text, length);
  ReserveData(static_cast<uint32_t>(length));
  const uint32_t address = DataAddress();
  WriteData(address, text, static_cast<uint32_t>(length));
  const int r = DReg();
  EmitRI(kMovRSym, r, r, address);
  ListingPrint("\tmovl\tr%d, $_s%d\n", r, g->string_counter);
  // The counter moves on only after both listing lines have used it, so the label and the
  // reference to it carry the same number.
  ++g->string_counter;
}

// Leaves the value of the tree in DReg. Global, local and indirect nodes yield an address, while
// the load kinds yield the contents; the parser's LoadValue decides which of them a tree contains.
void GenExpr(int n) {
  const int32_t kind = Nw(n, 0);
  switch (kind) {
    case kNGlobal: {
      const int r = DReg();
      EmitRI(kMovRSym, r, r, static_cast<uint32_t>(Nw(n, 1)));
      ListingPrint("\tmovl\tr%d, $%s\n", r, SymbolName(Nw(n, 2)));
      return;
    }
    case kNLoadG: case kNLoadGSB: case kNLoadGUB: case kNLoadGSW: case kNLoadGUW: {
      const int r = DReg(), w = kind - kNLoadG;
      EmitRI(kLoadAbs[w], r, r, static_cast<uint32_t>(Nw(n, 1)));
      ListingPrint("\t%s\tr%d, %s\n", kLoadNames[w], r, SymbolName(Nw(n, 2)));
      return;
    }
    case kNLocal: {
      const int r = DReg();
      EmitRI(kLea, r, 6, static_cast<uint32_t>(Nw(n, 1)));
      ListingPrint("\tlea\t\tr%d, %d(r%d)\n", r, Nw(n, 1), 6);
      return;
    }
    case kNLoadL: case kNLoadLSB: case kNLoadLUB: case kNLoadLSW: case kNLoadLUW: {
      const int r = DReg(), w = kind - kNLoadL;
      EmitRI(kLoadFrame[w], r, 6, static_cast<uint32_t>(Nw(n, 1)));
      ListingPrint("\t%s\tr%d, %d(r%d)\n", kLoadNames[w], r, Nw(n, 1), 6);
      return;
    }
    case kNConst:
      return MovImm(Nw(n, 1));
    case kNFunc:
      return MovFunction(Nw(n, 1));
    case kNIndirect:
    case kNAddr:
      return GenExpr(Nw(n, 1));
    case kNLoadI: case kNLoadISB: case kNLoadIUB: case kNLoadISW: case kNLoadIUW: {
      GenExpr(Nw(n, 1));
      const int r = DReg(), w = kind - kNLoadI;
      EmitRR(kLoadInd[w], r, r);
      ListingPrint("\t%s\tr%d, (r%d)\n", kLoadNames[w], r, r);
      return;
    }
    case kNNeg: case kNLogNot: case kNBitNot: case kNFtoi: case kNItof: case kNFNeg:
      GenExpr(Nw(n, 1));
      return UnaryOperation(kind);
    case kNPost:
    case kNPre: {
      GenExpr(Nw(n, 1));
      const int r = DReg();
      // The step is signed and already scaled by the parser, so one instruction serves both
      // directions: p++ on an int pointer carries 4, p-- carries -4.
      EmitRI(kind == kNPost ? kPostOp : kPreOp, r, r, static_cast<uint32_t>(Nw(n, 2)));
      ListingPrint(kind == kNPost ? "\tpostop\tr%d, %d\n" : "\tpreop\tr%d, %d\n", r, Nw(n, 2));
      return;
    }
    case kNPostInc8: case kNPreInc8: case kNPostDec8: case kNPreDec8:
    case kNPostInc16: case kNPreInc16: case kNPostDec16: case kNPreDec16:
      GenExpr(Nw(n, 1));
      return IncDec(kind);
    case kNCond:
      return GenConditional(n);
    case kNAssign: case kNAssignSB: case kNAssignUB: case kNAssignSW: case kNAssignUW:
      return GenAssignment(n);
    case kNCompound: case kNCompoundSB: case kNCompoundUB: case kNCompoundSW: case kNCompoundUW:
      return GenCompound(n);
    case kNComma:
      GenExpr(Nw(n, 1));
      return GenExpr(Nw(n, 2));
    case kNString:
      return GenString(n);
    case kNCall:
      return GenCall(n);
    default:
      break;
  }
  if (IsBinaryKind(kind)) {
    BinaryStep(Nw(n, 1), Nw(n, 2));
    return EmitOperation(kind);
  }
  GenTruthValue(n);
}

// Jumps to label when the truth of n equals sense and falls through otherwise. No 0 or 1 is
// materialised on the way.
void GenCondJump(int n, int sense, int label) {
  const int32_t kind = Nw(n, 0);
  const RegisterMap entry = SaveMap();
  switch (kind) {
    case kNLogNot:
      return GenCondJump(Nw(n, 1), !sense, label);
    case kNLogAnd:
    case kNLogOr: {
      // For a && b with sense 1, a false a must skip the test of b and fall through, which needs a
      // local label behind it. With sense 0 either false operand can jump straight to the target.
      // For || the two cases are mirrored.
      const bool skip_on = kind == kNLogAnd ? sense == 1 : sense == 0;
      if (skip_on) {
        const int l = NewLabel();
        GenCondJump(Nw(n, 1), kind == kNLogAnd ? 0 : 1, l);
        GenCondJump(Nw(n, 2), sense, label);
        PlaceLabel(l);
      } else {
        GenCondJump(Nw(n, 1), sense, label);
        GenCondJump(Nw(n, 2), sense, label);
      }
      return;
    }
    case kNLoadG: case kNLoadGSB: case kNLoadGUB: case kNLoadGSW: case kNLoadGUW: {
      // Whether a value is zero does not depend on its sign, so signed and unsigned variants share
      // an opcode. The variable is tested in memory without loading a register.
      static const uint8_t kOps[] = {kZeroAbsL, kZeroAbsB, kZeroAbsB, kZeroAbsW, kZeroAbsW};
      static const char* const kLines[] = {"\tzerol\t%s\n", "\tzerob\t%s\n", "\tzerob\t%s\n", "\tzerow\t%s\n",
                                           "\tzerow\t%s\n"};
      const int w = kind - kNLoadG;
      EmitI(kOps[w], static_cast<uint32_t>(Nw(n, 1)));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      ListingPrint(kLines[w], SymbolName(Nw(n, 2)));
#pragma GCC diagnostic pop
      return JumpIfZeroFlag(label, sense);
    }
    case kNLoadL: case kNLoadLSB: case kNLoadLUB: case kNLoadLSW: case kNLoadLUW: {
      static const uint8_t kOps[] = {kZeroFrL, kZeroFrB, kZeroFrB, kZeroFrW, kZeroFrW};
      static const char* const kLines[] = {"\tzerol\t%d(r%d)\n", "\tzerob\t%d(r%d)\n", "\tzerob\t%d(r%d)\n",
                                           "\tzerow\t%d(r%d)\n", "\tzerow\t%d(r%d)\n"};
      const int w = kind - kNLoadL;
      EmitI(kOps[w], static_cast<uint32_t>(Nw(n, 1)));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      ListingPrint(kLines[w], Nw(n, 1), 6);
#pragma GCC diagnostic pop
      return JumpIfZeroFlag(label, sense);
    }
    case kNConst:
      // A constant condition leaves either an unconditional jump or no code: while (1) tests
      // nothing at run time.
      if ((Nw(n, 1) != 0) == (sense != 0)) Jump(label);
      return;
    default:
      break;
  }
  if (kind >= kNGt && kind <= kNNe) {
    const bool is_float = kind == 51 || kind == 54 || kind == 57 || kind == 60;
    // A comparison is generated as a subtraction whose flags the conditional jump reads; the
    // difference itself is not used.
    GenExpr(MakeNode2(is_float ? kNFSub : kNSub, Nw(n, 1), Nw(n, 2)));
    // The map has to match the one at entry before the jump, so that the jumping and the falling
    // path continue with the same register state.
    RestoreMap(entry);
    const Jcc j = JumpFor(kind, sense);
    EmitByte(j.opcode);
    EmitDword(ReferenceLabel(label));
    ListingPrint("\t%s\t\t_%d\n", j.name, label);
    return;
  }
  GenExpr(n);
  RestoreMap(entry);
  const int r = DReg();
  EmitRI(kCmpRI, r, r, 0);
  ListingPrint("\tcmpl\tr%d, $0\n", r);
  JumpIfZeroFlag(label, sense);
}

// Each statement starts with fresh register bookkeeping. The register that ends up holding the
// value is recorded, because the next reset would lose it.
void GenExprStatement(int node) {
  ResetRegisters();
  GenExpr(node);
  g->value_register = DReg();
}

void GenCondition(int node, int sense, int label) {
  ResetRegisters();
  GenCondJump(node, sense, label);
}

}  // namespace qelm::cc
