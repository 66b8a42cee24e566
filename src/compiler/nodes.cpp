// The node pool (type nodes and expression trees) and the type rules.
#include "compiler/internal.h"

namespace qelm::cc {

// Hands out type and expression nodes from the word array g->pool and answers questions about
// types. A node is an index: its kind is in word 0 and its operands follow, while a type is either
// a scalar code or such an index. Nodes made at declaration level grow up from the bottom and
// stay; the others grow down from the top, where callers release them by restoring pool_top.
NestingGuard::NestingGuard(bool expression)
    : depth_(expression ? &g->expression_nesting : &g->statement_nesting) {
  if (++*depth_ > (expression ? kMaxExpressionNesting : kMaxStatementNesting)) CompileError(kErrPoolFull);
}

bool PermanentNodes() {
  switch (g->parse_state) {
    case kStTop:
    case kStGlobal:
    case kStStruct:
    case kStUnion:
    case kStTypedef:
      return true;
    default:
      return false;
  }
}

int NodeAlloc(int words) {
  // Both ends share one gap, so a single test covers either direction of growth.
  if (g->pool_top - g->pool_bottom < words) CompileError(kErrPoolFull);
  if (PermanentNodes()) {
    const int at = g->pool_bottom;
    g->pool_bottom += words;
    return at;
  }
  g->pool_top -= words;
  return g->pool_top;
}

int MakeNode1(int32_t kind, int32_t a) {
  const int n = NodeAlloc(2);
  g->pool[n] = kind;
  g->pool[n + 1] = a;
  return n;
}

int MakeNode2(int32_t kind, int32_t a, int32_t b) {
  const int n = NodeAlloc(3);
  g->pool[n] = kind;
  g->pool[n + 1] = a;
  g->pool[n + 2] = b;
  return n;
}

int MakeNode3(int32_t kind, int32_t a, int32_t b, int32_t c) {
  const int n = NodeAlloc(4);
  g->pool[n] = kind;
  g->pool[n + 1] = a;
  g->pool[n + 2] = b;
  g->pool[n + 3] = c;
  return n;
}

int32_t SizeOfType(int32_t type) {
  switch (type) {
    case kTInt:
    case kTUInt:
    case kTFloat:
      return 4;
    case kTShort:
    case kTUShort:
      return 2;
    case kTChar:
    case kTUChar:
      return 1;
    default:
      break;
  }
  if (type < 0 || type >= kPoolWords) CompileError(kErrDeclaration);
  switch (Nw(type, 0)) {
    case kTyPointer:
      return 4;
    case kTyArray: {
      // The product is taken in 64 bits: 0x20000000 ints need 0x80000000 bytes, which is reported
      // instead of wrapping to a negative size.
      const int64_t size = int64_t{SizeOfType(Nw(type, 1))} * Nw(type, 2);
      if (size < 0 || size > 0x7FFFFFFF) CompileError(kErrDeclaration);
      return static_cast<int32_t>(size);
    }
    case kTyStruct:
    case kTyUnion:
      if (Nw(type, 1) < 0) CompileError(kErrDeclaration);
      return Nw(type, 1);
    default:
      CompileError(kErrDeclaration);
  }
}

bool IsScalarType(int32_t type) { return type >= kTFloat && type <= kTInt; }
bool IsUnsignedType(int32_t type) { return type == kTUInt || type == kTUShort || type == kTUChar; }
bool IsPointerType(int32_t type) { return type >= 0 && type < kPoolWords && Nw(type, 0) == kTyPointer; }
bool IsScalarOrPointer(int32_t type) { return IsScalarType(type) || IsPointerType(type); }

int32_t UsualType(int32_t a, int32_t b) {
  if (a == kTFloat || b == kTFloat) return kTFloat;
  const int32_t sa = SizeOfType(a), sb = SizeOfType(b);
  if (sa > sb) return a;
  if (sb > sa) return b;
  // At equal size b wins only when it alone is unsigned, so int with unsigned int gives unsigned
  // int in either order.
  return IsUnsignedType(b) && !IsUnsignedType(a) ? b : a;
}

void CheckSameType(int32_t a, int32_t b) {
  if (a == b) return;
  if (a < 0 || b < 0 || a >= kPoolWords || b >= kPoolWords) CompileError(kErrType);
  const int32_t ka = Nw(a, 0);
  if (ka != Nw(b, 0)) CompileError(kErrType);
  switch (ka) {
    case kTyStruct:
    case kTyUnion:
      if (Nw(a, 1) != Nw(b, 1)) CompileError(kErrType);
      return;
    case kTyPointer:
    case kTyArray:
    case kTyFunction:
      // Word 1 is compared but the length in word 2 is not, so int[3] and int[5] count as the same
      // type.
      CheckSameType(Nw(a, 1), Nw(b, 1));
      return;
    default:
      CompileError(kErrType);
  }
}

int32_t Promote(int32_t type) {
  if (type == kTChar || type == kTShort) return kTInt;
  // Narrow unsigned types stay unsigned here, whereas standard C would promote them to int when
  // int can hold their values.
  if (type == kTUChar || type == kTUShort) return kTUInt;
  return type;
}

int32_t MakePointer(int32_t to) { return MakeNode1(kTyPointer, to); }

int32_t PointeeSize(int32_t pointer) { return SizeOfType(Nw(pointer, 1)); }

}  // namespace qelm::cc
