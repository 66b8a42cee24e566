// Declarations: type specifiers, declarators, structs and unions, typedefs,
// variables with their storage, function definitions and trap stubs.
#include <cstring>
#include <vector>

#include "compiler/export_table.h"
#include "compiler/internal.h"
#include "vm/vm.h"

namespace qelm::cc {

// Declarations are read token by token and acted on at once, without a syntax tree.
// ExternalDeclaration takes the storage class, TypeSpecifier the base type and Declarator the name
// and full type; the result goes to TrapStub, FunctionDefinition or DeclareVariable. The same
// functions read globals, locals, members, parameters and typedefs, told apart by g->parse_state.
// Names are looked up as NextToken reads them, so the state must be set before the token it
// concerns. ExternalDeclaration leaves the closing ';' or '}' as the current token for its caller.
void Initializer(int symbol, int32_t type);

namespace {

enum Storage { kNone = 0, kStatic = 1, kStaticLocal = 2, kExtern = 3 };

// One step in building a type from its base. The count is the number of elements for an array and
// 0 for pointers and functions.
struct DeclOp {
  int32_t kind;  // kTyPointer, kTyArray, kTyFunction
  int32_t count;
};

bool IsTypedefName() { return g->token == kTokIdent && g->symbols[g->token_symbol].kind == kSymTypedef; }

bool IsTypeKeyword(int32_t t) {
  return t == kKwInt || t == kKwLong || t == kKwShort || t == kKwChar || t == kKwFloat || t == kKwSigned ||
         t == kKwUnsigned || t == kKwStruct || t == kKwUnion;
}

bool InLocalState() {
  return g->parse_state == kStLocal || g->parse_state == kStLocalStruct || g->parse_state == kStLocalUnion ||
         g->parse_state == kStStaticLocal || g->parse_state == kStLocalTypedef || g->parse_state == kStBody;
}

// Handles both a reference to an existing tag and a definition with a body. Parse state, member
// offset and member suffix are saved and restored around the body, so definitions can nest.
int32_t StructOrUnion(int32_t keyword) {
  const NestingGuard guard;
  const bool is_union = keyword == kKwUnion;
  const int tag = ++g->tag_counter;
  const int saved_suffix = g->member_suffix;
  g->member_suffix = 0;
  g->want_tag = true;
  NextToken();
  g->want_tag = false;
  int tag_symbol = -1;
  if (g->token == kTokIdent) {
    tag_symbol = g->token_symbol;
    // The enclosing suffix must be back before the token after the tag is read, since that token
    // can be the name of a member of the enclosing struct.
    g->member_suffix = saved_suffix;
    NextToken();
    if (g->token != kTokLBrace) {
      const Symbol& s = g->symbols[tag_symbol];
      if (s.kind == kSymNew) CompileError(kErrUndefined);
      if (s.kind != kSymTag) CompileError(kErrType);
      return s.type;
    }
    if (g->symbols[tag_symbol].kind != kSymNew) CompileError(kErrDeclaration);
  } else if (g->token != kTokLBrace) {
    CompileError(kErrDeclaration);
  }
  // The size word stays -1 until the closing brace. The node is attached to the tag before the
  // body is read, so a member can already point to its own struct.
  const int32_t node = MakeNode2(is_union ? kTyUnion : kTyStruct, -1, tag);
  if (tag_symbol >= 0) {
    Symbol& s = g->symbols[tag_symbol];
    s.kind = kSymTag;
    s.type = node;
  }
  const int32_t saved_state = g->parse_state;
  const int32_t saved_offset = g->struct_offset;
  const bool local = InLocalState() || saved_state == kStParams;
  const int32_t member_state = local ? (is_union ? kStLocalUnion : kStLocalStruct) : (is_union ? kStUnion : kStStruct);
  g->parse_state = member_state;
  g->member_suffix = tag;
  g->struct_offset = 0;
  NextToken();
  while (g->token != kTokRBrace) {
    g->parse_state = member_state;
    g->member_suffix = tag;
    ExternalDeclaration();
    g->parse_state = member_state;
    g->member_suffix = tag;
    if (g->token != kTokSemi) CompileError(kErrDeclaration);
    NextToken();
  }
  // DeclareVariable has summed the member sizes for a struct and kept the largest for a union.
  // Members of 1 and 4 bytes get offsets 0 and 1 and a struct size of 5, with no padding; the
  // union size is 4.
  Nw(node, 1) = g->struct_offset;
  g->struct_offset = saved_offset;
  // The outer state and suffix are restored before reading past the brace, because the next token
  // may be the name being declared with this type.
  g->parse_state = saved_state;
  g->member_suffix = saved_suffix;
  NextToken();
  return node;
}

void ParameterList(int32_t outer_state);

// Parses a declarator into the operations that build its type from the
// base type, in the order they apply.
void ParseDeclarator(std::vector<DeclOp>& ops, int* symbol, bool top) {
  const NestingGuard guard;
  int stars = 0;
  while (g->token == kTokMul) {
    ++stars;
    NextToken();
  }
  std::vector<DeclOp> inner;
  if (g->token == kTokLParen) {
    NextToken();
    ParseDeclarator(inner, symbol, false);
    Expect(kTokRParen);
  } else if (g->token == kTokIdent) {
    *symbol = g->token_symbol;
    NextToken();
  }
  std::vector<DeclOp> suffixes;
  for (;;) {
    if (g->token == kTokLBracket) {
      NextToken();
      if (g->token == kTokRBracket) {
        // Empty brackets are accepted for parameters alone, both inside the list and in the
        // declarations between the list and the body; they become a pointer.
        const bool parameter = (g->parse_state == kStLocal && g->param_list_seen) || g->parse_state == kStParams;
        if (!parameter) CompileError(kErrDeclaration);
        suffixes.push_back({kTyPointer, 0});
      } else {
        const int32_t count = ConstExpr();
        if (count < 0) CompileError(kErrDeclaration);
        suffixes.push_back({kTyArray, count});
      }
      Expect(kTokRBracket);
    } else if (g->token == kTokLParen) {
      const int32_t state = g->parse_state;
      // One parameter list is accepted per top-level declaration, on the outermost declarator.
      // Elsewhere, as in a function pointer, the parentheses must be empty.
      const bool may_have_parameters = state == kStGlobal && top && !g->param_list_seen;
      if (state == kStGlobal && top) g->pool_top = kPoolWords;
      // Parameter names are read as locals.
      if (may_have_parameters) g->parse_state = kStLocal;
      NextToken();
      if (g->token != kTokRParen) {
        if (!may_have_parameters) CompileError(kErrDeclaration);
        ParameterList(state);
      } else {
        // Back to the outer state before the token after ')' is read, or it would be looked up as
        // a local name.
        g->parse_state = state;
        NextToken();
      }
      suffixes.push_back({kTyFunction, 0});
    } else {
      break;
    }
  }
  // Stars bind weakest, so they apply to the base first, then the suffixes from right to left,
  // then the parenthesised part. "int *a[3]" gives pointer, array: an array of 3 pointers. "int
  // (*p)[3]" gives array, pointer: a pointer to an array.
  for (int i = 0; i < stars; ++i) ops.push_back({kTyPointer, 0});
  for (auto it = suffixes.rbegin(); it != suffixes.rend(); ++it) ops.push_back(*it);
  for (const DeclOp& op : inner) ops.push_back(op);
}

int32_t ApplyOps(const std::vector<DeclOp>& ops, int32_t type) {
  for (const DeclOp& op : ops) {
    if (op.kind == kTyArray) {
      SizeOfType(type);
      type = MakeNode2(kTyArray, type, op.count);
    } else {
      type = MakeNode1(op.kind, type);
    }
  }
  return type;
}

// A declarator: returns the declared symbol (-1 without a name) and leaves
// its type as the current type.
int Declarator(int32_t base) {
  std::vector<DeclOp> ops;
  int symbol = -1;
  const bool top_level = g->parse_state == kStGlobal;
  ParseDeclarator(ops, &symbol, true);
  g->current_type = ApplyOps(ops, base);
  // The last operation is the outermost type, so "int *f()" gets a label and "int (*p)()" does
  // not. A label already present is kept: the start-up jump refers to main before main is
  // declared.
  if (top_level && symbol >= 0 && !ops.empty() && ops.back().kind == kTyFunction) {
    Symbol& s = g->symbols[symbol];
    if (s.kind == kSymNew && s.value == 0) s.value = NewLabel();
  }
  return symbol;
}

// Reads typed parameters and bare names, which default to int. Each takes one 4-byte slot starting
// at 8, so in f(a, b) a is at 8 and b at 12. Bare names can get their type from declarations
// before the body.
void ParameterList(int32_t outer_state) {
  g->param_list_seen = true;
  int32_t offset = 8;
  for (;;) {
    int symbol = -1;
    int32_t type = kTInt;
    if (IsTypeKeyword(g->token) || IsTypedefName()) {
      bool found;
      const int32_t base = TypeSpecifier(&found);
      symbol = Declarator(base);
      type = g->current_type;
      // An array parameter becomes a pointer to its element type. Only non-negative type codes
      // refer to nodes in the pool, hence the test before Nw.
      if (type >= 0 && Nw(type, 0) == kTyArray) type = MakePointer(Nw(type, 1));
    } else if (g->token == kTokIdent) {
      symbol = g->token_symbol;
      NextToken();
    }
    if (symbol < 0 || !SymbolIsLocal(symbol)) CompileError(kErrDeclaration);
    Symbol& s = g->symbols[symbol];
    // The symbol must be new, which rejects the same name twice in one list.
    if (s.kind != kSymNew) CompileError(kErrDeclaration);
    s.kind = kSymLocal;
    s.type = type;
    s.value = offset;
    offset += 4;
    if (g->token != kTokComma) break;
    NextToken();
  }
  g->parse_state = outer_state;
  Expect(kTokRParen);
}

// The symbol's type holds the return type, not the function type. A function may be declared
// repeatedly, and each later return type is checked against the first.
void DeclareFunction(int symbol, int32_t return_type) {
  if (g->parse_state != kStGlobal) CompileError(kErrDeclaration);
  Symbol& s = g->symbols[symbol];
  if (s.kind == kSymFunction)
    CheckSameType(s.type, return_type);
  else if (s.kind != kSymNew)
    CompileError(kErrDeclaration);
  s.kind = kSymFunction;
  s.type = return_type;
}

int32_t ReturnTypeOf(int32_t function_type) { return Nw(function_type, 1); }

bool IsFunctionTypeCode(int32_t t) { return t >= 0 && t < kPoolWords && Nw(t, 0) == kTyFunction; }

// Generates the whole body of a builtin from its declaration. The label comes from Declarator; the
// pending number is cleared at the end so that it serves a single declaration.
void TrapStub(int symbol) {
  if (symbol < 0) CompileError(kErrInternal);
  Symbol& s = g->symbols[symbol];
  if (!IsFunctionTypeCode(g->current_type)) CompileError(kErrInternal);
  const int32_t ret = ReturnTypeOf(g->current_type);
  PlaceLabel(s.value);
  FunctionLabel(s.name, false);
  DeclareFunction(symbol, ret);
  EmitTrapStub(g->trap_pending);
  g->trap_pending = -1;
}

// Compiles from the end of the declarator to the closing brace. Placing the label first patches
// calls already emitted, and declaring the function before its body lets it call itself.
void FunctionDefinition(int symbol) {
  if (symbol < 0 || g->parse_state != kStGlobal || !IsFunctionTypeCode(g->current_type))
    CompileError(kErrDeclaration);
  Symbol& s = g->symbols[symbol];
  if (s.kind != kSymNew && s.kind != kSymFunction) CompileError(kErrDeclaration);
  const int32_t ret = ReturnTypeOf(g->current_type);
  PlaceLabel(s.value);
  FunctionLabel(s.name, g->storage == kStatic);
  if (g->out && g->storage == kExtern) {
    // Exports are staged with the final address, so a measuring compile stages none. The driver
    // commits them after the whole compile succeeds. A non-scalar return type is recorded as int.
    if (!StageExport(s.name, IsScalarType(ret) ? ret : kTInt, LabelAddress(s.value))) CompileError(kErrDeclaration);
  }
  g->return_label = NewLabel();
  // Cleared so that the parameter declarations before the body pass ExternalDeclaration's check,
  // which rejects a declaration with a parameter list.
  g->param_list_seen = false;
  DeclareFunction(symbol, ret);
  g->parse_state = kStParams;
  while (g->token != kTokLBrace) {
    ExternalDeclaration();
    g->parse_state = kStParams;
    if (g->token != kTokSemi) CompileError(kErrDeclaration);
    NextToken();
  }
  // Locals add to this while the body is read, so the final size is known at the epilogue, which
  // fills it into the prologue's operand.
  g->frame_size = 0;
  g->fall_through = true;
  FunctionPrologue();
  g->parse_state = kStBody;
  g->break_label = g->continue_label = 0;
  g->in_switch = false;
  NextToken();
  while (g->token != kTokRBrace) Statement();
  // The closing brace is left unread. CompileLoop first clears the locals and enters kStTop, the
  // one state in which the end of the file is a normal end.
  FunctionEpilogue(g->frame_size);
  g->pending_return = false;
  g->fall_through = false;
}

// The initialiser's expressions are read in the function-body state, so
// that they name variables as statements do.
void InitializerAfterAssign(int symbol, int32_t type) {
  const int32_t state = g->parse_state;
  g->parse_state = kStBody;
  NextToken();
  Initializer(symbol, type);
  g->parse_state = state;
}

// A struct member may be repeated at the same offset, and a union member freely, as all sit at 0.
// In the parameter declarations a name from the list may be given its type while it is still int;
// offsets from 8 upward tell parameters from locals, which are negative.
bool RedeclarationAllowed(const Symbol& s, int32_t state) {
  if (s.kind == kSymMember && (state == kStStruct || state == kStLocalStruct)) return s.value == g->struct_offset;
  if (s.kind == kSymMember && (state == kStUnion || state == kStLocalUnion)) return true;
  if (state == kStParams) return s.kind == kSymLocal && s.type == kTInt && s.value >= 8;
  return false;
}

void DeclareGlobalVariable(int symbol, int32_t type, int32_t size) {
  Symbol& s = g->symbols[symbol];
  s.kind = kSymGlobal;
  s.type = type;
  if (g->storage == kExtern && g->parse_state == kStGlobal) {
    // External variables are laid out in declaration order: sizes 4 and 8 take offsets 0 and 4
    // from the external base. They cannot have an initialiser.
    s.value = static_cast<int32_t>(g->extern_base + g->extern_size);
    g->extern_size += static_cast<uint32_t>(size);
    // Variables past the end of an existing block would overwrite whatever
    // lies after it; without a block every access faults instead.
    if (ExternalDataSize() != 0 && g->extern_size > ExternalDataSize()) CompileError(kErrDeclaration);
    if (g->token == kTokAssign) CompileError(kErrDeclaration);
    return;
  }
  // Data grows downward, so the space is reserved first and the address taken from the enlarged
  // size. Reserving 4 bytes first, with base 0x1000 and capacity 0x100, gives 0x10FC.
  ReserveData(static_cast<uint32_t>(size));
  s.value = static_cast<int32_t>(DataAddress());
  if (g->parse_state == kStStaticLocal) {
    char name[kLineMax + 4];
    std::snprintf(name, sizeof name, "%s.", s.name);
    s.name = TextStore(name, static_cast<uint32_t>(std::strlen(name)));
  }
  if (g->token == kTokAssign) {
    DeclarationLabel(symbol);
    InitializerAfterAssign(symbol, type);
  }
}

void DeclareVariable(int symbol) {
  const int32_t type = g->current_type;
  if (symbol < 0) CompileError(kErrDeclaration);
  // A function type is a prototype, not storage. DeclareFunction rejects it outside the global
  // state.
  if (IsFunctionTypeCode(type)) return DeclareFunction(symbol, ReturnTypeOf(type));
  Symbol& s = g->symbols[symbol];
  const int32_t state = g->parse_state;
  if (s.kind != kSymNew && !RedeclarationAllowed(s, state)) CompileError(kErrDeclaration);
  const int32_t size = SizeOfType(type);
  switch (state) {
    case kStGlobal:
    case kStStaticLocal:
      return DeclareGlobalVariable(symbol, type, size);
    case kStStruct:
    case kStLocalStruct:
      s.kind = kSymMember;
      s.type = type;
      s.value = g->struct_offset;
      g->struct_offset += size;
      return;
    case kStUnion:
    case kStLocalUnion:
      s.kind = kSymMember;
      s.type = type;
      s.value = 0;
      if (size > g->struct_offset) g->struct_offset = size;
      return;
    case kStParams:
      // The name must already be in the parameter list. Only its type changes; the slot assigned
      // by ParameterList stays.
      if (s.kind != kSymLocal) CompileError(kErrDeclaration);
      s.type = type;
      return;
    case kStLocal:
      s.kind = kSymLocal;
      s.type = type;
      // The sum is taken in 64 bits, so a huge array cannot overflow the frame size before the
      // limit is tested.
      if (int64_t{g->frame_size} + size > 0x3FFFFFFF) CompileError(kErrDeclaration);
      g->frame_size += size;
      // Offsets go down from -20 by the frame size including this variable, so its lowest byte is
      // addressed. A first 4-byte local is at -24, and an 8-byte array after it at -32.
      s.value = -20 - g->frame_size;
      if (g->token == kTokAssign) InitializerAfterAssign(symbol, type);
      return;
    case kStTypedef:
    case kStLocalTypedef:
      s.kind = kSymTypedef;
      s.type = type;
      return;
    default:
      CompileError(kErrDeclaration);
  }
}

}  // namespace

bool IsTypeStart() { return IsTypeKeyword(g->token) || IsTypedefName(); }

bool IsDeclarationStart() {
  const int32_t t = g->token;
  return IsTypeStart() || t == kKwStatic || t == kKwExtern || t == kKwTypedef;
}

// Without a type word it returns int and leaves found false. Keywords may come in any order;
// "int", "long" and "signed" add nothing, so "long" is int. Float wins over char, and char over
// short.
int32_t TypeSpecifier(bool* found) {
  bool is_unsigned = false, is_short = false, is_char = false, is_float = false;
  *found = false;
  if (g->token == kKwStruct || g->token == kKwUnion) {
    *found = true;
    return StructOrUnion(g->token);
  }
  if (IsTypedefName()) {
    *found = true;
    const int32_t t = g->symbols[g->token_symbol].type;
    NextToken();
    return t;
  }
  for (;;) {
    const int32_t t = g->token;
    if (t == kKwUnsigned) is_unsigned = true;
    else if (t == kKwShort) is_short = true;
    else if (t == kKwChar) is_char = true;
    else if (t == kKwFloat) is_float = true;
    else if (t != kKwInt && t != kKwLong && t != kKwSigned) break;
    *found = true;
    NextToken();
  }
  if (is_float) return kTFloat;
  if (is_char) return is_unsigned ? kTUChar : kTChar;
  if (is_short) return is_unsigned ? kTUShort : kTShort;
  return is_unsigned ? kTUInt : kTInt;
}

// Reads a type where no variable is declared. A name in the declarator is ignored, and a parameter
// list must be empty.
int32_t TypeName() {
  bool found;
  const int32_t base = TypeSpecifier(&found);
  std::vector<DeclOp> ops;
  int symbol = -1;
  ParseDeclarator(ops, &symbol, false);
  return ApplyOps(ops, base);
}

void ExternalDeclaration() {
  const int32_t state = g->parse_state;
  g->storage = kNone;
  if (g->token == kKwStatic) {
    if (state == kStGlobal) {
      g->storage = kStatic;
    } else if (state == kStLocal) {
      g->storage = kStaticLocal;
      g->parse_state = kStStaticLocal;
    } else {
      CompileError(kErrDeclaration);
    }
    NextToken();
  } else if (g->token == kKwExtern) {
    g->storage = kExtern;
    NextToken();
  } else if (g->token == kKwTypedef) {
    if (state == kStGlobal) g->parse_state = kStTypedef;
    else if (state == kStLocal) g->parse_state = kStLocalTypedef;
    else CompileError(kErrDeclaration);
    NextToken();
  }
  // A struct body declares its members through this function, which
  // clears the storage class; keep this declaration's own.
  const int storage = g->storage;
  bool found;
  const int32_t base = TypeSpecifier(&found);
  // A specifier alone, such as a struct definition followed by ';', declares no variable.
  if (g->token != kTokSemi) {
    int symbol = Declarator(base);
    g->storage = storage;
    // A pending trap takes precedence. Otherwise a parameter list or a '{' selects a definition;
    // "f();" has neither and becomes a prototype.
    if (g->trap_pending >= 0 && state == kStGlobal) {
      TrapStub(symbol);
    } else if (state == kStGlobal && (g->param_list_seen || g->token == kTokLBrace)) {
      FunctionDefinition(symbol);
      g->parse_state = state;
      return;
    } else {
      if (g->param_list_seen) CompileError(kErrDeclaration);
      DeclareVariable(symbol);
      while (g->token == kTokComma) {
        NextToken();
        // The base type is shared but pointers and arrays belong to each declarator: in "int *a,
        // b" b is a plain int.
        symbol = Declarator(base);
        g->storage = storage;
        if (g->param_list_seen) CompileError(kErrDeclaration);
        DeclareVariable(symbol);
      }
      if (g->token != kTokSemi) CompileError(kErrDeclaration);
    }
  }
  // The typedef and static-local states last for one declaration and must end here, or the next
  // one would inherit them.
  if (g->parse_state == kStTypedef) g->parse_state = kStGlobal;
  if (g->parse_state == kStStaticLocal || g->parse_state == kStLocalTypedef) g->parse_state = kStLocal;
}

}  // namespace qelm::cc
