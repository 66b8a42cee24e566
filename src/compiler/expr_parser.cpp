// The expression parser: recursive descent over the precedence levels,
// building expression trees with their types, with promotions, pointer
// scaling and constant folding.
#include <cmath>
#include <cstring>

#include "compiler/export_table.h"
#include "compiler/internal.h"

namespace qelm::cc {

namespace {

// The type of the expression parsed last travels beside the returned node rather than in it.
// Parsing another operand overwrites it, so callers copy the left type before they go on to the
// right side.
int32_t& Type() { return g->current_type; }

bool IsConst(int n) { return Nw(n, 0) == kNConst; }
bool ConstIsFloat(int n) { return Nw(n, 2) != 0; }
// The second word of a constant holds either an integer or the bits of a float, and the third word
// tells which. An integer constant is converted by value here.
float ConstFloat(int n) {
  float f;
  std::memcpy(&f, &Nw(n, 1), 4);
  return ConstIsFloat(n) ? f : static_cast<float>(Nw(n, 1));
}
int MakeConst(int32_t v) { return MakeNode2(kNConst, v, 0); }
int MakeFloatConst(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return MakeNode2(kNConst, v, 1);
}

// These three kinds denote a place in memory; LoadValue turns them into a value.
bool IsLvalue(int n) {
  const int32_t k = Nw(n, 0);
  return k == kNGlobal || k == kNLocal || k == kNIndirect;
}

// A compound type is the index of its node in the pool. The range test comes first so that Nw is
// not reached with a type code that is no such index.
bool IsStructType(int32_t t) {
  return t >= 0 && t < kPoolWords && (Nw(t, 0) == kTyStruct || Nw(t, 0) == kTyUnion);
}
bool IsArrayType(int32_t t) { return t >= 0 && t < kPoolWords && Nw(t, 0) == kTyArray; }
bool IsFunctionType(int32_t t) { return t >= 0 && t < kPoolWords && Nw(t, 0) == kTyFunction; }

// Checks the type through Type(), so it has to run before anything else is parsed.
void RequireLvalue(int n) {
  if (!IsLvalue(n) || !IsScalarOrPointer(Type())) CompileError(kErrNoLvalue);
}

void RequireScalar(int32_t t) {
  if (!IsScalarType(t)) CompileError(kErrType);
}

// The width variant (0 = 32-bit, 1 signed char, 2 unsigned char, 3 signed
// short, 4 unsigned short) of a load of type t.
int LoadWidth(int32_t t) {
  switch (t) {
    case kTChar: return 1;
    case kTUChar: return 2;
    case kTShort: return 3;
    case kTUShort: return 4;
    default: return 0;
  }
}

// Expects a loaded pointer in n and its type in Type(). Besides pointers, int and short values,
// signed or not, are accepted as addresses of char.
int Dereference(int n) {
  const int32_t t = Type();
  int32_t to;
  if (IsPointerType(t))
    to = Nw(t, 1);
  else if (t == kTInt || t == kTShort || t == kTUInt || t == kTUShort)
    to = kTChar;
  else
    CompileError(kErrType);
  Type() = to;
  // Taking the address and dereferencing cancel out, so *&x becomes x again and keeps its direct
  // access.
  if (Nw(n, 0) == kNAddr) return Nw(n, 1);
  return MakeNode1(kNIndirect, n);
}

// Floats have only the five arithmetic operations; shifts and bit operations on them end in a type
// error.
int32_t FloatKind(int32_t op) {
  switch (op) {
    case kTokMul: return kNFMul;
    case kTokDiv: return kNFDiv;
    case kTokMod: return kNFMod;
    case kTokAdd: return kNFAdd;
    case kTokSub: return kNFSub;
    default: CompileError(kErrType);
  }
}

// Adds, subtracts, multiplies and shifts left as unsigned numbers, because signed overflow is
// undefined in C++ while the folded result should wrap. Shift counts keep their low five bits, so
// 1 << 33 folds to 2.
int32_t FoldInts(int32_t op, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case kTokMul: return static_cast<int32_t>(ua * ub);
    case kTokDiv:
      if (b == 0) CompileError(kErrDivZero);
      if (a == INT32_MIN && b == -1) return INT32_MIN;  // as the machine computes it
      return a / b;
    case kTokMod:
      if (b == 0) CompileError(kErrDivZero);
      // INT32_MIN % -1 overflows in C++ although the remainder is 0, so this divisor is answered
      // without dividing.
      if (b == -1) return 0;
      return a % b;
    case kTokAdd: return static_cast<int32_t>(ua + ub);
    case kTokSub: return static_cast<int32_t>(ua - ub);
    case kTokShr: return a >> (b & 31);
    case kTokShl: return static_cast<int32_t>(ua << (b & 31));
    case kTokAnd: return a & b;
    case kTokOr: return a | b;
    case kTokXor: return a ^ b;
    default: CompileError(kErrType);
  }
}

int ToFloat(int n, int32_t t) { return t == kTFloat ? n : MakeNode1(kNItof, n); }

int FoldBinary(int32_t op, int l, int r, int32_t lt, int32_t rt);

// Multiplies an index by an element size; a constant index folds to a constant, and size 1 adds no
// multiplication. It overwrites Type(), so callers set the result type afterwards.
int ScaleBy(int n, int32_t t, int32_t size) { return FoldBinary(kTokMul, n, MakeConst(size), t, kTInt); }

int FoldConstants(int32_t op, int l, int r, int32_t lt, int32_t rt) {
  if (!ConstIsFloat(l) && !ConstIsFloat(r)) {
    int32_t a = Nw(l, 1), b = Nw(r, 1);
    int32_t type = kTInt;
    // Constants can have pointer types through casts: (int*)8 + 1 scales the 1 by 4 and folds to
    // 12 with the pointer type kept. The pointer may stand on either side, but adding two pointers
    // is an error.
    if (op == kTokAdd && (IsPointerType(lt) || IsPointerType(rt))) {
      if (IsPointerType(lt) && IsPointerType(rt)) CompileError(kErrType);
      if (IsPointerType(lt)) {
        b = static_cast<int32_t>(static_cast<uint32_t>(b) * static_cast<uint32_t>(PointeeSize(lt)));
        type = lt;
      } else {
        a = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(PointeeSize(rt)));
        type = rt;
      }
    } else if (op == kTokSub && IsPointerType(lt)) {
      // The difference of two pointers counts elements, not bytes: (int*)12 - (int*)4 is 8 / 4 =
      // 2, of type int.
      if (IsPointerType(rt)) {
        CheckSameType(lt, rt);
        const int32_t size = PointeeSize(lt);
        const uint32_t diff = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
        Type() = kTInt;
        return MakeConst(size > 1 ? static_cast<int32_t>(diff / static_cast<uint32_t>(size)) : static_cast<int32_t>(diff));
      }
      b = static_cast<int32_t>(static_cast<uint32_t>(b) * static_cast<uint32_t>(PointeeSize(lt)));
      type = lt;
    } else if (!IsScalarType(lt) || !IsScalarType(rt)) {
      CompileError(kErrType);
    }
    Type() = type;
    return MakeConst(FoldInts(op, a, b));
  }
  // One float constant is enough to compute in float, with the other converted. A zero divisor
  // raises no compile error here, unlike in FoldInts.
  const float a = ConstFloat(l), b = ConstFloat(r);
  float v;
  switch (op) {
    case kTokMul: v = a * b; break;
    case kTokDiv: v = a / b; break;
    case kTokMod: v = std::fmod(a, b); break;
    case kTokAdd: v = a + b; break;
    case kTokSub: v = a - b; break;
    default: CompileError(kErrType);
  }
  Type() = kTFloat;
  return MakeFloatConst(v);
}

bool IsSimpleLoad(int n) { return Nw(n, 0) == kNLoadG || Nw(n, 0) == kNLoadL; }

int FoldAdd(int l, int r, int32_t lt, int32_t rt) {
  if (IsScalarType(lt) && IsScalarType(rt)) {
    Type() = UsualType(lt, rt);
    return MakeNode2(kNAdd, l, r);
  }
  if (IsPointerType(lt) && IsScalarType(rt)) {
    const int scaled = ScaleBy(r, rt, PointeeSize(lt));
    // An element of a local array at a constant index needs no address arithmetic at run time. For
    // an int array at frame offset -40, index 3 scales to 12 and gives the address of offset -28;
    // Dereference then strips the address node and leaves a plain local.
    if (Nw(l, 0) == kNAddr && Nw(Nw(l, 1), 0) == kNLocal && IsConst(scaled)) {
      Type() = lt;
      return MakeNode1(kNAddr, MakeNode1(kNLocal, Nw(Nw(l, 1), 1) + Nw(scaled, 1)));
    }
    Type() = lt;
    return MakeNode2(kNAdd, l, scaled);
  }
  if (IsScalarType(lt) && IsPointerType(rt)) {
    const int scaled = ScaleBy(l, lt, PointeeSize(rt));
    if (Nw(r, 0) == kNAddr && Nw(Nw(r, 1), 0) == kNLocal && IsConst(scaled)) {
      Type() = rt;
      return MakeNode1(kNAddr, MakeNode1(kNLocal, Nw(Nw(r, 1), 1) + Nw(scaled, 1)));
    }
    Type() = rt;
    return MakeNode2(kNAdd, scaled, r);
  }
  CompileError(kErrType);
}

int FoldSub(int l, int r, int32_t lt, int32_t rt) {
  if (IsScalarType(lt) && IsScalarType(rt)) {
    Type() = UsualType(lt, rt);
    return MakeNode2(kNSub, l, r);
  }
  if (IsPointerType(lt) && IsScalarType(rt)) {
    const int scaled = ScaleBy(r, rt, PointeeSize(lt));
    Type() = lt;
    return MakeNode2(kNSub, l, scaled);
  }
  // Subtracting the addresses gives bytes, so the result is divided by the element size unless
  // that is 1. The type is set last because the nested FoldBinary call changes it.
  if (IsPointerType(lt) && IsPointerType(rt)) {
    CheckSameType(lt, rt);
    const int32_t size = PointeeSize(lt);
    int n = MakeNode2(kNSub, l, r);
    if (size != 1) n = FoldBinary(kTokDiv, n, MakeConst(size), kTUInt, kTInt);
    Type() = kTInt;
    return n;
  }
  CompileError(kErrType);
}

// Builds the node for a binary operation on two loaded operands and sets Type() to its result.
// Constants are folded first, float operands are handled next, and pointer arithmetic is left to
// FoldAdd and FoldSub.
int FoldBinary(int32_t op, int l, int r, int32_t lt, int32_t rt) {
  if (IsConst(l) && IsConst(r)) return FoldConstants(op, l, r, lt, rt);
  if (lt == kTFloat || rt == kTFloat) {
    RequireScalar(lt);
    RequireScalar(rt);
    const int32_t kind = FloatKind(op);
    Type() = kTFloat;
    return MakeNode2(kind, ToFloat(l, lt), ToFloat(r, rt));
  }
  const bool commutative = op == kTokMul || op == kTokAdd || op == kTokAnd || op == kTokOr || op == kTokXor;
  // A constant moves to the right, where the folding below and in FoldAdd looks for it. If neither
  // side is constant, a plain 32-bit variable load on the left moves too. The types have to swap
  // along with the nodes, or a pointer would be scaled as an index.
  if (commutative && ((IsConst(l) && !IsConst(r)) || (!IsConst(l) && !IsConst(r) && IsSimpleLoad(l)))) {
    std::swap(l, r);
    std::swap(lt, rt);
  }
  if (op == kTokAdd) return FoldAdd(l, r, lt, rt);
  if (op == kTokSub) return FoldSub(l, r, lt, rt);
  RequireScalar(lt);
  RequireScalar(rt);
  const int32_t type = UsualType(lt, rt);
  Type() = type;
  // Multiplying or dividing by integer 1 returns the left operand itself, but with the result type
  // already set to the usual one.
  if ((op == kTokMul || op == kTokDiv) && IsConst(r) && !ConstIsFloat(r) && Nw(r, 1) == 1) return l;
  // Operator tokens double as node kinds, and for these five operators the unsigned kind is the
  // next number.
  int32_t kind = op;
  if ((op == kTokMul || op == kTokDiv || op == kTokMod || op == kTokShr || op == kTokShl) && IsUnsignedType(type))
    kind = op + 1;
  return MakeNode2(kind, l, r);
}

int ExpressionNoLoad();
int Unary();

// Handles the name after a dot or arrow. n must be a place in memory, not a loaded value, and the
// current token is still the operator.
int Member(int n, int32_t t) {
  if (!IsStructType(t)) CompileError(kErrType);
  const int saved = g->member_suffix;
  // The suffix from the struct type is in force for just one NextToken call, so that the name is
  // looked up as a member of this struct. It is restored at once so later identifiers are read
  // normally.
  g->member_suffix = Nw(t, 2);
  NextToken();
  g->member_suffix = saved;
  if (g->token != kTokIdent) CompileError(kErrType);
  const Symbol& m = g->symbols[g->token_symbol];
  if (m.kind != kSymMember) CompileError(kErrType);
  const int32_t offset = m.value;
  Type() = m.type;
  NextToken();
  switch (Nw(n, 0)) {
    case kNLocal:
      // The offset is known at compile time: a member at 8 of a struct at frame offset -24 is
      // simply the local at -16.
      return MakeNode1(kNLocal, Nw(n, 1) + offset);
    case kNIndirect:
      if (offset == 0) return n;
      return MakeNode1(kNIndirect, MakeNode2(kNAdd, Nw(n, 1), MakeConst(offset)));
    case kNGlobal:
      // A global's address is a constant, so address and offset are added here and the member
      // becomes an indirection through one constant.
      return MakeNode1(kNIndirect, MakeConst(static_cast<int32_t>(static_cast<uint32_t>(Nw(n, 1)) + static_cast<uint32_t>(offset))));
    default:
      CompileError(kErrType);
  }
}

// Picks the node by the width of the variable: 8 and 16 bits have kinds of their own, floats go
// through a compound assignment, and 32-bit integers and pointers carry a signed step.
int IncDecNode(int n, bool prefix, bool increment) {
  RequireLvalue(n);
  const int32_t t = Type();
  if (t == kTChar || t == kTUChar)
    return MakeNode1(prefix ? (increment ? kNPreInc8 : kNPreDec8) : (increment ? kNPostInc8 : kNPostDec8), n);
  if (t == kTShort || t == kTUShort)
    return MakeNode1(prefix ? (increment ? kNPreInc16 : kNPreDec16) : (increment ? kNPostInc16 : kNPostDec16), n);
  if (t == kTFloat) {
    // A float steps by 1.0; the postfix form yields the value before it.
    const int step = MakeNode3(kNCompound, n, MakeFloatConst(1.0f), increment ? kNFAdd : kNFSub);
    if (prefix) return step;
    return MakeNode2(increment ? kNFSub : kNFAdd, step, MakeFloatConst(1.0f));
  }
  int32_t amount = 1;
  // A pointer moves by whole elements, so for an int pointer the step is 4.
  if (IsPointerType(t)) amount = PointeeSize(t);
  else if (!IsScalarType(t)) CompileError(kErrType);
  return MakeNode2(prefix ? kNPre : kNPost, n, increment ? amount : -amount);
}

int Call(int callee) {
  const int32_t t = Type();
  if (!IsFunctionType(t)) CompileError(kErrType);
  // The return type is taken before the arguments are parsed, since each of them overwrites
  // Type().
  const int32_t result = Promote(Nw(t, 1));
  NextToken();
  int head = 0;
  while (g->token != kTokRParen) {
    const int arg = LoadValue(AssignmentExpression());
    const int cell = NodeAlloc(2);
    Nw(cell, 0) = arg;
    // Prepending leaves the last argument at the head, which is the order in which GenCall pushes.
    Nw(cell, 1) = head;
    head = cell;
    if (g->token != kTokComma) break;
    NextToken();
  }
  Expect(kTokRParen);
  Type() = result;
  return MakeNode2(kNCall, callee, head);
}

// Applies postfix operators from left to right. The result stays unloaded, so that a[i] or s.x can
// still be assigned to, incremented or have its address taken.
int PostfixTail(int n) {
  for (;;) {
    switch (g->token) {
      case kTokLBracket: {
        // Loading an array yields a pointer to its first element, so arrays and pointers are
        // indexed the same way from here on.
        const int base = LoadValue(n);
        const int32_t bt = Type();
        NextToken();
        const int index = LoadValue(ExpressionNoLoad());
        const int32_t it = Type();
        Expect(kTokRBracket);
        n = FoldBinary(kTokAdd, base, index, bt, it);
        n = Dereference(n);
        break;
      }
      case kTokLParen:
        n = Call(n);
        break;
      case kTokDot:
        n = Member(n, Type());
        break;
      case kTokArrow:
        n = LoadValue(n);
        // After loading the pointer and dereferencing it, p->x is handled exactly like (*p).x.
        n = Dereference(n);
        n = Member(n, Type());
        break;
      case kTokInc:
      case kTokDec: {
        const bool inc = g->token == kTokInc;
        n = IncDecNode(n, false, inc);
        NextToken();
        break;
      }
      default:
        // A function name that is not called becomes a pointer to the function. This waits until
        // the postfix operators are done because Call needs the plain function type.
        if (Nw(n, 0) == kNFunc) Type() = MakePointer(Type());
        return n;
    }
  }
}

int Identifier() {
  const int sym = g->token_symbol;
  Symbol& s = g->symbols[sym];
  // The next token is read before the symbol is classified, because an undeclared name is treated
  // differently when an opening parenthesis follows.
  NextToken();
  switch (s.kind) {
    case kSymGlobal:
      Type() = s.type;
      return MakeNode2(kNGlobal, s.value, sym);
    case kSymLocal:
      Type() = s.type;
      return MakeNode1(kNLocal, s.value);
    case kSymFunction:
      Type() = MakeNode1(kTyFunction, s.type);
      return MakeNode1(kNFunc, sym);
    case kSymNew:
      if (SymbolIsLocal(sym)) CompileError(kErrUndefined);
      // An undeclared name that is called becomes a function returning int. Used without a call,
      // it must be in the export table, which then supplies the return type. Either way it gets a
      // label of its own.
      if (g->token == kTokLParen) {
        s.kind = kSymFunction;
        s.type = kTInt;
        s.value = NewLabel();
      } else if (ExportEntry e; FindExport(s.name, &e)) {
        s.kind = kSymFunction;
        s.type = e.type;
        s.value = NewLabel();
      } else {
        CompileError(kErrUndefined);
      }
      Type() = MakeNode1(kTyFunction, s.type);
      return MakeNode1(kNFunc, sym);
    default:
      CompileError(kErrUndefined);
  }
}

int Primary() {
  switch (g->token) {
    case kTokConst: {
      const int n = MakeNode2(kNConst, g->token_value, g->token_float ? 1 : 0);
      Type() = g->token_float ? kTFloat : kTInt;
      NextToken();
      return n;
    }
    case kTokString: {
      const uint32_t start = g->string_start;
      int32_t length = 0;
      while (g->token == kTokString) {
        // The length is replaced, not summed, for adjacent literals: the value of the last token
        // counts from the start of the first, giving one joined string.
        length = g->token_value;
        NextToken();
      }
      Type() = MakeNode2(kTyArray, kTChar, length);
      return MakeNode2(kNString, static_cast<int32_t>(start), length);
    }
    case kTokIdent:
      return Identifier();
    default:
      CompileError(kErrExpression);
  }
}

int Cast(int32_t target) {
  int n = Unary();
  int32_t t = Type();
  if (IsArrayType(t) || IsFunctionType(t)) {
    n = LoadValue(n);
    t = Type();
  }
  if (IsScalarType(target) && IsScalarType(t)) {
    // Only a cast between float and an integer type changes the bits and needs a conversion node.
    // Casts among integer types fall through to the relabelling below.
    if ((target == kTFloat) != (t == kTFloat)) {
      const int value = LoadValue(n);
      Type() = target;
      return MakeNode1(target == kTFloat ? kNItof : kNFtoi, value);
    }
  }
  // Reading a variable through a wider type would pass its end: the value
  // is loaded first and only relabelled.
  if (IsLvalue(n) && IsScalarOrPointer(t) && IsScalarOrPointer(target) && SizeOfType(target) > SizeOfType(t))
    n = LoadValue(n);
  // A variable cast to a type that is no wider stays a place in memory, so a later load uses the
  // new width: (char)i reads one byte at the address of i.
  Type() = target;
  return n;
}

// Parses the operand only for its type and drops the tree, so no code is generated for it. Arrays
// are not loaded here and keep their full size: an int array of 10 elements gives 40, not the size
// of a pointer.
int SizeofOperand() {
  if (g->token == kTokLParen) {
    NextToken();
    if (IsTypeStart()) {
      const int32_t t = TypeName();
      Expect(kTokRParen);
      return SizeOfType(t);
    }
    int n = ExpressionNoLoad();
    Expect(kTokRParen);
    if (g->token == kTokInc || g->token == kTokDec) {
      if (!IsScalarOrPointer(Type())) CompileError(kErrType);
      Type() = Promote(Type());
      NextToken();
    } else {
      // Postfix operators after the closing parenthesis still belong to the operand, as in sizeof
      // (p)->x.
      n = PostfixTail(n);
    }
    return SizeOfType(Type());
  }
  Unary();
  return SizeOfType(Type());
}

int Unary() {
  // Every cycle of the recursive descent passes through Unary, Conditional or
  // AssignmentExpression, so the guards in these three meet each level of nesting.
  const NestingGuard guard(true);
  switch (g->token) {
    case kKwSizeof: {
      NextToken();
      const int32_t size = SizeofOperand();
      Type() = kTInt;
      return MakeConst(size);
    }
    case kTokNot: {
      NextToken();
      const int n = LoadValue(Unary());
      Type() = kTInt;
      return MakeNode1(kNLogNot, n);
    }
    case kTokTilde: {
      NextToken();
      const int n = LoadValue(Unary());
      RequireScalar(Type());
      if (IsConst(n)) return MakeNode2(kNConst, ~Nw(n, 1), Nw(n, 2));
      return MakeNode1(kNBitNot, n);
    }
    case kTokSub: {
      NextToken();
      const int n = LoadValue(Unary());
      RequireScalar(Type());
      if (IsConst(n)) {
        // Flipping the sign bit negates a float constant exactly, including 0.0, which becomes
        // -0.0. Integers are negated as unsigned numbers below, so INT32_MIN wraps to itself.
        if (ConstIsFloat(n)) return MakeNode2(kNConst, static_cast<int32_t>(static_cast<uint32_t>(Nw(n, 1)) ^ 0x80000000u), 1);
        return MakeConst(static_cast<int32_t>(0u - static_cast<uint32_t>(Nw(n, 1))));
      }
      return MakeNode1(Type() == kTFloat ? kNFNeg : kNNeg, n);
    }
    case kTokMul: {
      NextToken();
      const int n = LoadValue(Unary());
      return Dereference(n);
    }
    case kTokAnd: {
      NextToken();
      const int n = Unary();
      const int32_t k = Nw(n, 0);
      if (k == kNGlobal || k == kNLocal) {
        Type() = MakePointer(Type());
        return MakeNode1(kNAddr, n);
      }
      if (k == kNIndirect) {
        Type() = MakePointer(Type());
        // The child of an indirection is already the address, so &*p is p and &a[i] is the
        // computed sum, without any memory access.
        return Nw(n, 1);
      }
      if (k == kNFunc) return n;
      CompileError(kErrNoLvalue);
    }
    case kTokInc:
    case kTokDec: {
      const bool inc = g->token == kTokInc;
      NextToken();
      return IncDecNode(Unary(), true, inc);
    }
    case kTokLParen: {
      NextToken();
      if (IsTypeStart()) {
        const int32_t t = TypeName();
        Expect(kTokRParen);
        return Cast(t);
      }
      // The value is not loaded, so a parenthesised variable can still be assigned to, as in (x) =
      // 1.
      const int n = ExpressionNoLoad();
      Expect(kTokRParen);
      return PostfixTail(n);
    }
    default:
      return PostfixTail(Primary());
  }
}

using Level = int (*)();

int Multiplicative() {
  int l = Unary();
  while (g->token == kTokMul || g->token == kTokDiv || g->token == kTokMod) {
    const int32_t op = g->token;
    l = LoadValue(l);
    const int32_t lt = Type();
    NextToken();
    const int r = LoadValue(Unary());
    l = FoldBinary(op, l, r, lt, Type());
  }
  return l;
}

// Parses one left-associative level: a - b - c groups as (a - b) - c. When no operator follows,
// the operand is returned unloaded, which lets a variable travel up through all the levels and
// still be the target of an assignment.
int BinaryLevel(Level next, std::initializer_list<int32_t> ops) {
  int l = next();
  for (;;) {
    bool match = false;
    for (int32_t op : ops) match = match || g->token == op;
    if (!match) return l;
    const int32_t op = g->token;
    // Loading comes before the type is copied, because it can change the type: a char is promoted
    // and an array becomes a pointer.
    l = LoadValue(l);
    const int32_t lt = Type();
    NextToken();
    const int r = LoadValue(next());
    l = FoldBinary(op, l, r, lt, Type());
  }
}

int Additive() { return BinaryLevel(Multiplicative, {kTokAdd, kTokSub}); }
int Shift() { return BinaryLevel(Additive, {kTokShr, kTokShl}); }

int Relational() {
  int l = Shift();
  while (g->token == kTokGt || g->token == kTokGe || g->token == kTokLt || g->token == kTokLe) {
    const int32_t op = g->token;
    l = LoadValue(l);
    const int32_t lt = Type();
    NextToken();
    int r = LoadValue(Shift());
    const int32_t rt = Type();
    int32_t kind;
    if (lt == kTFloat || rt == kTFloat) {
      l = ToFloat(l, lt);
      r = ToFloat(r, rt);
      kind = op + 2;
    } else {
      // Each comparison token is followed by its unsigned kind and then its float kind. Anything
      // but two ints compares unsigned, pointers included, so -1 > 1u holds.
      kind = lt == kTInt && rt == kTInt ? op : op + 1;
    }
    l = MakeNode2(kind, l, r);
    Type() = kTInt;
  }
  return l;
}

int Equality() {
  int l = Relational();
  while (g->token == kTokEq || g->token == kTokNe) {
    const int32_t op = g->token;
    l = LoadValue(l);
    NextToken();
    const int r = LoadValue(Relational());
    l = MakeNode2(op, l, r);
    Type() = kTInt;
  }
  return l;
}

int BitAnd() { return BinaryLevel(Equality, {kTokAnd}); }
int BitXor() { return BinaryLevel(BitAnd, {kTokXor}); }
int BitOr() { return BinaryLevel(BitXor, {kTokOr}); }

// Only builds the node; skipping the right operand when the left one decides is done by
// GenCondJump. The result is an int whatever the operand types are.
int LogicalLevel(Level next, int32_t op) {
  int l = next();
  while (g->token == op) {
    l = LoadValue(l);
    NextToken();
    const int r = LoadValue(next());
    l = MakeNode2(op, l, r);
    Type() = kTInt;
  }
  return l;
}

int LogicalAnd() { return LogicalLevel(BitOr, kTokLogAnd); }
int LogicalOr() { return LogicalLevel(LogicalAnd, kTokLogOr); }

int Conditional() {
  const NestingGuard guard(true);
  int c = LogicalOr();
  if (g->token != kTokQuest) return c;
  c = LoadValue(c);
  NextToken();
  const int t = LoadValue(Conditional());
  const int32_t tt = Type();
  Expect(kTokColon);
  // The recursion makes the operator group to the right: a ? b : c ? d : e is a ? b : (c ? d : e).
  const int f = LoadValue(Conditional());
  const int32_t ft = Type();
  // With a constant condition both arms are still parsed, and so checked, but only the chosen tree
  // and its type are kept.
  if (IsConst(c)) {
    Type() = Nw(c, 1) != 0 ? tt : ft;
    return Nw(c, 1) != 0 ? t : f;
  }
  // An int arm gives way to the type of the other one, so in p ? p : 0 the result is a pointer, on
  // whichever side the 0 stands. An unsigned int arm gives way too, except to int; otherwise the
  // third operand decides.
  Type() = (ft == kTInt || (tt != kTInt && ft == kTUInt)) ? tt : ft;
  return MakeNode3(kNCond, c, t, f);
}

int AssignKind(int32_t t) {
  switch (t) {
    case kTUChar: return kNAssignUB;
    case kTUShort: return kNAssignUW;
    case kTChar: return kNAssignSB;
    case kTShort: return kNAssignSW;
    default: return kNAssign;
  }
}

int CompoundKind(int32_t t) {
  switch (t) {
    case kTUChar: return kNCompoundUB;
    case kTUShort: return kNCompoundUW;
    case kTChar: return kNCompoundSB;
    case kTShort: return kNCompoundSW;
    default: return kNCompound;
  }
}

int Assignment(int l, int32_t lt) {
  RequireLvalue(l);
  NextToken();
  // Calling AssignmentExpression again makes a = b = c store c into b first and then that value
  // into a.
  int r = LoadValue(AssignmentExpression());
  const int32_t rt = Type();
  if (rt == kTFloat && lt != kTFloat) r = MakeNode1(kNFtoi, r);
  if (rt != kTFloat && lt == kTFloat) r = MakeNode1(kNItof, r);
  const int kind = AssignKind(lt);
  // The value of an assignment to a char or short has the promoted type, as a loaded one would.
  Type() = kind == kNAssign ? lt : Promote(lt);
  return MakeNode2(kind, l, r);
}

int CompoundAssignment(int l, int32_t lt, int32_t token) {
  RequireLvalue(l);
  NextToken();
  int r = LoadValue(AssignmentExpression());
  const int32_t rt = Type();
  RequireScalar(rt);
  // The code of a compound assignment token is that of its plain operator plus 100.
  int32_t op = token - 100;
  if (lt == kTFloat) {
    if (rt != kTFloat) r = MakeNode1(kNItof, r);
    op = FloatKind(op);
    Type() = kTFloat;
    return MakeNode3(kNCompound, l, r, op);
  }
  if (rt == kTFloat) r = MakeNode1(kNFtoi, r);
  if (IsPointerType(lt)) {
    if (op != kTokAdd && op != kTokSub) CompileError(kErrType);
    // p += 2 on an int pointer adds 8. The type is set after this call, which overwrites it.
    r = ScaleBy(r, kTInt, PointeeSize(lt));
  } else if ((IsUnsignedType(lt) || IsUnsignedType(rt)) &&
             (op == kTokMul || op == kTokDiv || op == kTokMod || op == kTokShr || op == kTokShl)) {
    op += 1;
  }
  Type() = IsPointerType(lt) ? lt : Promote(lt);
  return MakeNode3(CompoundKind(lt), l, r, op);
}

int ExpressionNoLoad() {
  int l = AssignmentExpression();
  while (g->token == kTokComma) {
    NextToken();
    // The value of a comma expression is that of its last operand, so only operands after the
    // first are loaded, and a lone operand is returned as it came.
    const int r = LoadValue(AssignmentExpression());
    l = MakeNode2(kNComma, l, r);
  }
  return l;
}

}  // namespace

// Turns a place in memory into its value and must be called while Type() still describes n. Nodes
// that are values already pass through unchanged, so calling it twice does no harm.
int LoadValue(int n) {
  const int32_t k = Nw(n, 0);
  if (k != kNGlobal && k != kNLocal && k != kNIndirect) return n;
  const int32_t t = Type();
  if (IsArrayType(t)) {
    Type() = MakePointer(Nw(t, 1));
    // An array is not read but replaced by its address. Behind an indirection that address is the
    // child; a variable gets an address node, which FoldAdd and Dereference can take apart again.
    return k == kNIndirect ? Nw(n, 1) : MakeNode1(kNAddr, n);
  }
  if (!IsScalarOrPointer(t)) CompileError(kErrType);
  const int width = LoadWidth(t);
  // A nonzero width means a char or short, which the load extends to 32 bits, so the type is
  // promoted to match.
  if (width) Type() = Promote(t);
  switch (k) {
    case kNGlobal: return MakeNode2(kNLoadG + width, Nw(n, 1), Nw(n, 2));
    case kNLocal: return MakeNode1(kNLoadL + width, Nw(n, 1));
    default: return MakeNode1(kNLoadI + width, Nw(n, 1));
  }
}

int AssignmentExpression() {
  const NestingGuard guard(true);
  // The left side is parsed as a full conditional before it is known whether an assignment
  // follows; whether it can be assigned to is checked only then.
  const int l = Conditional();
  const int32_t lt = Type();
  const int32_t t = g->token;
  if (t == kTokAssign) return Assignment(l, lt);
  if (t == kTokMulAssign || t == kTokDivAssign || t == kTokModAssign || t == kTokAddAssign || t == kTokSubAssign ||
      t == kTokShrAssign || t == kTokShlAssign || t == kTokAndAssign || t == kTokOrAssign || t == kTokXorAssign)
    return CompoundAssignment(l, lt, t);
  return l;
}

int Expression() { return LoadValue(ExpressionNoLoad()); }

int32_t ConstExpr() {
  const int n = Expression();
  if (!IsConst(n)) CompileError(kErrNoConstant);
  if (ConstIsFloat(n)) {
    const float f = ConstFloat(n);
    // Converting a float outside the int range is undefined in C++, so such values are clamped:
    // 3e9 gives INT32_MAX. The lower limit is the next float below -2147483648, which itself still
    // converts. The negated test also catches NaN, which ends as INT32_MIN.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return f > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(f);
  }
  return Nw(n, 1);
}

}  // namespace qelm::cc
