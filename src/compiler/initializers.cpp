// Initialisers: data words of global and static variables in the program
// image, and stores by code for local variables.
#include <cmath>
#include <cstring>

#include "compiler/internal.h"
#include "vm/vm.h"

namespace qelm::cc {

namespace {

// Parses a variable's initialiser and turns it into data words for a global or store instructions
// for a local. Initializer starts at offset 0; InitAt and InitArray call each other down the array
// type until InitScalar parses one expression. A local value then goes through GenExprStatement
// and StoreLocal, any other through GenInitializer at an absolute address. All levels share the
// current token in g, so each must leave it just past what it consumed.
bool IsArray(int32_t t) { return t >= 0 && t < kPoolWords && Nw(t, 0) == kTyArray; }
bool IsNarrow(int32_t t) { return t == kTChar || t == kTUChar || t == kTShort || t == kTUShort; }

// Word 1 of a constant node holds either an int or the bits of a float; word 2 tells which.
float ConstAsFloat(int n) {
  float f;
  std::memcpy(&f, &Nw(n, 1), 4);
  return Nw(n, 2) ? f : static_cast<float>(Nw(n, 1));
}

int32_t ConstAsInt(int n) {
  if (!Nw(n, 2)) return Nw(n, 1);
  const float f = ConstAsFloat(n);
  // Casting a float outside the int range is undefined, so such values saturate. Floats just below
  // -2^31 are 256 apart, so this bound still admits -2147483648 itself. NaN fails both tests and
  // gives INT32_MIN.
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return f > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(f);
}

void WriteConstant(int n, int32_t type, uint32_t address) {
  if (type == kTFloat) {
    const float f = ConstAsFloat(n);
    WriteData(address, &f, 4);
    ListingPrint("\t.float %f\n", static_cast<double>(f));
    return;
  }
  const int32_t v = ConstAsInt(n);
  const int32_t size = SizeOfType(type);
  // Only the low bytes are written: 300 in a char becomes 44, and the listing narrows the value
  // the same way.
  WriteData(address, &v, static_cast<uint32_t>(size));
  if (size == 1)
    ListingPrint("\t.byte %d\n", static_cast<int>(static_cast<int8_t>(v)));
  else if (size == 2)
    ListingPrint("\t.short %d\n", static_cast<int>(static_cast<int16_t>(v)));
  else
    ListingPrint("\t.long %d\n", v);
}

void GenInitializer(int e, int32_t type, uint32_t address) {
  switch (Nw(e, 0)) {
    case kNConst:
      return WriteConstant(e, type, address);
    case kNAddr: {
      const int lv = Nw(e, 1);
      if (Nw(lv, 0) != kNGlobal) CompileError(kErrType);
      WriteData32At(address, static_cast<uint32_t>(Nw(lv, 1)));
      ListingPrint("\t.long %d\n", Nw(lv, 1));
      return;
    }
    case kNFunc: {
      const Symbol& f = g->symbols[Nw(e, 1)];
      WriteData32At(address, ReferenceLabelAt(f.value, address - g->base));
      ListingPrint("\t.long $%s\n", f.name);
      return;
    }
    case kNString: {
      const int32_t length = Nw(e, 2);
      const char* text = g->text + Nw(e, 1);
      // The space is reserved first because DataAddress depends on data_size; the variable itself
      // receives only the address of the text.
      ReserveData(static_cast<uint32_t>(length));
      const uint32_t at = DataAddress();
      WriteData(at, text, static_cast<uint32_t>(length));
      WriteData32At(address, at);
      ListStringText(text, length);
      return;
    }
    default:
      CompileError(kErrType);
  }
}

void StoreLocal(const Symbol& s, int32_t type, int32_t offset, bool element) {
  // Relies on GenExprStatement having just left the value in this register.
  const int r = g->value_register;
  const int32_t size = SizeOfType(type);
  const uint8_t op = size == 1 ? kStFrB : size == 2 ? kStFrW : kStFrL;
  const char* mnemonic = size == 1 ? "movb" : size == 2 ? "movw" : "movl";
  EmitRI(op, r, r, static_cast<uint32_t>(s.value + offset));
  if (element)
    ListingPrint("\t%s\t%s[%d], r%d\n", mnemonic, s.name, offset, r);
  else
    ListingPrint("\t%s\t%s, r%d\n", mnemonic, s.name, r);
}

void InitScalar(int symbol, int32_t type, int32_t offset, bool element) {
  // Nodes built for this expression are released at the end, so a long list does not fill the
  // pool.
  const int top = g->pool_top;
  int e = AssignmentExpression();
  const Symbol& s = g->symbols[symbol];
  if (s.kind == kSymLocal) {
    if (Nw(e, 0) == kNString && IsNarrow(type)) CompileError(kErrType);
    e = LoadValue(e);
    // A value of the other number kind is converted, as an assignment does.
    if (g->current_type == kTFloat && type != kTFloat) e = MakeNode1(kNFtoi, e);
    else if (g->current_type != kTFloat && type == kTFloat) e = MakeNode1(kNItof, e);
    GenExprStatement(e);
    StoreLocal(s, type, offset, element);
  } else {
    if (IsPointerType(type) && IsArray(g->current_type)) e = LoadValue(e);
    // The address, function and string cases write a whole 32-bit word, which would run over the
    // neighbours of a 1- or 2-byte element.
    if (IsNarrow(type) && Nw(e, 0) != kNConst) CompileError(kErrType);
    GenInitializer(e, type, static_cast<uint32_t>(s.value) + static_cast<uint32_t>(offset));
  }
  g->pool_top = top;
}

void InitAt(int symbol, int32_t type, int32_t offset, bool element);

void InitArray(int symbol, int32_t type, int32_t offset) {
  const int32_t elem = Nw(type, 1), count = Nw(type, 2);
  const int32_t esize = SizeOfType(elem);
  const bool global = g->symbols[symbol].kind != kSymLocal;
  const bool braces = g->token == kTokLBrace;
  if (braces) NextToken();
  int32_t i = 0;
  while (i < count) {
    if (g->token == kTokRBrace || g->token == kTokSemi) break;
    // A comma where a value is due skips an element: {1,,3} writes nothing for element 1.
    if (g->token == kTokComma) {
      if (global) ListSkip(esize);
      NextToken();
      ++i;
      continue;
    }
    InitAt(symbol, elem, offset + i * esize, true);
    ++i;
    if (g->token != kTokComma) break;
    // Without braces the comma belongs to the enclosing array: for int a[2][2] = {1,2,3,4} the
    // inner array stops after 2 and the outer one consumes the comma. With braces it means too
    // many values.
    if (i == count) {
      if (braces) CompileError(kErrType);
      break;
    }
    NextToken();
  }
  if (global && i < count) ListSkip((count - i) * esize);
  if (braces) {
    if (g->token != kTokRBrace) CompileError(kErrType);
    NextToken();
  }
}

void InitAt(int symbol, int32_t type, int32_t offset, bool element) {
  const NestingGuard guard;
  if (IsScalarOrPointer(type)) return InitScalar(symbol, type, offset, element);
  if (IsArray(type)) return InitArray(symbol, type, offset);
  CompileError(kErrType);
}

}  // namespace

void Initializer(int symbol, int32_t type) { InitAt(symbol, type, 0, false); }

}  // namespace qelm::cc
