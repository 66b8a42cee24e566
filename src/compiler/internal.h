// State and functions shared by the parts of the compiler. The compiler keeps
// its state in static storage: one compile runs at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vm/script_memory.h"

namespace qelm::cc {

// ---- limits ----
inline constexpr int kPathMax = 260;
inline constexpr int kLineMax = 4094;
inline constexpr int kSourceDepth = 16;
inline constexpr int kMacroDepth = 16;
// Argument texts are reused by later expansions, so a source can make the
// input cycle; bounding the expansions of one compile ends every cycle.
inline constexpr uint32_t kMaxMacroExpansions = 1u << 20;
inline constexpr uint32_t kTextAreaSize = 262144;
inline constexpr uint32_t kArgAreaSize = 16384;
inline constexpr int kSymbolCount = 8192;
inline constexpr int kGlobalSymbols = 7168;
inline constexpr int kLocalSymbols = 1024;
inline constexpr int kPoolWords = 4096;
inline constexpr int kLabelCount = 8192;
inline constexpr uint32_t kErrorTextSize = 8192;
inline constexpr int kIncludedNamesSize = 4096;

// ---- compile error codes ----
enum ErrorCode {
  kErrInternal = 0, kErrMemory = 1, kErrOpen = 2, kErrRead = 3, kErrDirective = 4, kErrIncludeName = 5,
  kErrIncludeDepth = 6, kErrMacroDepth = 7, kErrDeclaration = 8, kErrExpression = 9, kErrDivZero = 10,
  kErrNoConstant = 11, kErrSyntax = 12, kErrNoLvalue = 13, kErrType = 14, kErrUndefined = 15,
  kErrStringLine = 16, kErrQuote = 17, kErrGlobalFull = 18, kErrLocalFull = 19, kErrTextFull = 20,
  kErrLineLong = 21, kErrPoolFull = 22, kErrProgramFull = 23, kErrEof = 24,
};

// ---- tokens (operator codes double as node kinds) ----
enum Token : int32_t {
  kTokConst = 13, kTokIdent = -30, kTokString = -31,
  kTokNot = 23, kTokTilde = 24, kTokInc = 25, kTokDec = 26, kTokMul = 37, kTokDiv = 39, kTokMod = 41,
  kTokAdd = 43, kTokSub = 44, kTokShr = 45, kTokShl = 47, kTokGt = 49, kTokGe = 52, kTokLt = 55,
  kTokLe = 58, kTokEq = 61, kTokNe = 62, kTokAnd = 63, kTokOr = 64, kTokXor = 65, kTokLogAnd = 66,
  kTokLogOr = 67, kTokQuest = 68, kTokAssign = 69, kTokComma = 79, kTokLParen = 80, kTokRParen = 81,
  kTokLBracket = 82, kTokRBracket = 83, kTokLBrace = 84, kTokRBrace = 85, kTokColon = 86, kTokSemi = 87,
  kTokDot = 88, kTokArrow = 89,
  kTokMulAssign = 137, kTokDivAssign = 139, kTokModAssign = 141, kTokAddAssign = 143, kTokSubAssign = 144,
  kTokShrAssign = 145, kTokShlAssign = 147, kTokAndAssign = 163, kTokOrAssign = 164, kTokXorAssign = 165,
  // keywords
  kKwLong = -1, kKwShort = -2, kKwChar = -3, kKwFloat = -7, kKwStruct = -10, kKwUnion = -11,
  kKwStatic = -14, kKwGoto = -15, kKwReturn = -16, kKwBreak = -17, kKwContinue = -18, kKwIf = -19,
  kKwElse = -20, kKwFor = -21, kKwDo = -22, kKwWhile = -23, kKwSwitch = -24, kKwCase = -25,
  kKwDefault = -26, kKwTypedef = -35, kKwSizeof = -36, kKwInt = -37, kKwSigned = -38, kKwUnsigned = -39,
  kKwExtern = -41,
  kTokEnd = -100,  // no token yet
};

// ---- symbol kinds ----
enum SymbolKind : int32_t {
  kSymEmpty = 0, kSymNew = -13, kSymKeyword = -27, kSymMacro = -32, kSymFunction = -12, kSymGlobal = 1,
  kSymLocal = 7, kSymMember = -29, kSymTag = -28, kSymTypedef = -40, kSymLabel = -33, kSymLabelUsed = -34,
};

struct Symbol {
  const char* name;
  int32_t kind;
  int32_t type;
  int32_t value;
};

// ---- types ----
enum TypeCode : int32_t {
  kTInt = -1, kTShort = -2, kTChar = -3, kTUInt = -4, kTUShort = -5, kTUChar = -6, kTFloat = -7,
};
enum TypeNodeKind : int32_t { kTyPointer = -8, kTyArray = -9, kTyStruct = -10, kTyUnion = -11, kTyFunction = -12 };

// ---- expression node kinds (besides the operator tokens) ----
enum NodeKind : int32_t {
  kNGlobal = 1, kNLoadG = 2, kNLoadGSB = 3, kNLoadGUB = 4, kNLoadGSW = 5, kNLoadGUW = 6,
  kNLocal = 7, kNLoadL = 8, kNLoadLSB = 9, kNLoadLUB = 10, kNLoadLSW = 11, kNLoadLUW = 12,
  kNConst = 13, kNFunc = 14, kNIndirect = 15, kNLoadI = 16, kNLoadISB = 17, kNLoadIUB = 18,
  kNLoadISW = 19, kNLoadIUW = 20, kNAddr = 21, kNNeg = 22, kNLogNot = 23, kNBitNot = 24,
  kNPost = 27, kNPre = 28, kNPostInc8 = 29, kNPreInc8 = 30, kNPostDec8 = 31, kNPreDec8 = 32,
  kNPostInc16 = 33, kNPreInc16 = 34, kNPostDec16 = 35, kNPreDec16 = 36,
  kNMul = 37, kNUMul = 38, kNDiv = 39, kNUDiv = 40, kNMod = 41, kNUMod = 42, kNAdd = 43, kNSub = 44,
  kNSar = 45, kNShr = 46, kNShl = 47, kNUShl = 48, kNGt = 49, kNGe = 52, kNLt = 55, kNLe = 58,
  kNEq = 61, kNNe = 62, kNAnd = 63, kNOr = 64, kNXor = 65, kNLogAnd = 66, kNLogOr = 67, kNCond = 68,
  kNAssign = 69, kNAssignSB = 70, kNAssignUB = 71, kNAssignSW = 72, kNAssignUW = 73,
  kNCompound = 74, kNCompoundSB = 75, kNCompoundUB = 76, kNCompoundSW = 77, kNCompoundUW = 78,
  kNComma = 79, kNFtoi = 90, kNItof = 91, kNFMul = 92, kNFDiv = 93, kNFMod = 94, kNFAdd = 95,
  kNFSub = 96, kNFNeg = 97, kNCall = -12, kNString = -31,
};

// ---- parse states ----
enum ParseState : int32_t {
  kStTop = 0, kStGlobal = 1, kStStruct = 2, kStUnion = 3, kStParams = 4, kStLocal = 5, kStLocalStruct = 6,
  kStLocalUnion = 7, kStStaticLocal = 8, kStBody = 9, kStTypedef = 10, kStLocalTypedef = 11,
};

// The non-local exit of a compile: thrown by CompileError, caught by the
// compile proper with its result (1 normal end, -1 error).
struct CompileExit {
  int result;
};

struct SourceRecord {
  char path[kPathMax];
  char* text;
  uint32_t pos;
  uint32_t size;
  int line;
};

struct MacroFrame {
  const char* cursor;
  uint32_t arg_pos;
  int ch;
};

struct State {
  // output
  uint8_t* out;         // host pointer of the buffer (nullptr when measuring)
  ScriptAddr base;      // script address of the buffer (0 when measuring)
  uint32_t capacity;
  uint32_t code_length;
  uint32_t data_size;
  uint32_t extern_size;
  ScriptAddr extern_base;

  // compiler block
  // the text area, followed by the macro-argument area
  char text[kTextAreaSize + kArgAreaSize];
  uint32_t text_used;
  uint32_t args_used;  // offset in text, from kTextAreaSize up
  uint32_t string_start;  // offset of the string literal being joined
  uint32_t string_end;    // text offset just after the last string literal
  Symbol symbols[kSymbolCount];
  // The local slots filled since the last ClearLocals (every other local
  // slot is empty), so that clearing touches only those.
  int filled_locals[kLocalSymbols];
  int filled_local_count;
  int32_t pool[kPoolWords];
  int pool_bottom;
  int pool_top;

  // sources
  SourceRecord sources[kSourceDepth];
  int source_depth;  // number of open sources
  char included[kIncludedNamesSize];
  uint32_t included_used;
  char line[kLineMax + 2];
  const char* cursor;
  int ch;
  MacroFrame macros[kMacroDepth];
  int macro_depth;
  const char* macro_origin;   // in line: just after the outermost macro's name
  uint32_t macro_expansions;  // expansions and joins begun in this compile
  int comment_depth;
  bool directives_enabled;
  bool asm_open;
  int trap_pending;
  int trap_counter;

  // tokens
  int32_t token;
  int32_t token_value;
  bool token_float;
  int token_symbol;
  char name[kLineMax + 2];
  int member_suffix;   // tag number appended to member names, 0 for none
  bool want_tag;       // the next identifier is a struct or union tag

  // parse
  int32_t parse_state;
  int32_t current_type;
  int tag_counter;
  bool param_list_seen;
  int storage;  // 0 none, 1 static, 2 static local, 3 extern
  int32_t frame_size;
  int32_t param_offset;
  int32_t struct_offset;

  // emitter
  uint8_t label_state[kLabelCount];
  uint32_t label_word[kLabelCount];
  int label_count;
  bool fall_through;
  int return_label;
  uint32_t enter_operand;
  int string_counter;
  int init_base_symbol;  // symbol of the variable being initialised (listing names)

  // statements
  int break_label;
  int continue_label;
  bool in_switch;
  int switch_register;
  int default_label;
  int next_test_label;
  bool pending_return;
  int value_register;  // register of the last expression statement
  int expression_nesting;  // depth of nested expressions being parsed
  int statement_nesting;   // depth of nested statements and declarators
};

extern State* g;

// Bounds the depth of nested expressions, statements and declarators, so
// that a source cannot exhaust the host's stack (a compile may run on a
// script thread).
inline constexpr int kMaxExpressionNesting = 256;
inline constexpr int kMaxStatementNesting = 2048;
struct NestingGuard {
  explicit NestingGuard(bool expression = false);
  ~NestingGuard() { --*depth_; }
  int* depth_;
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// Compile-wide settings that outlive one compile.
struct Settings {
  bool listing;
  bool echo;
  char source_dir[kPathMax];
  std::FILE* listing_file;
  char* error_text;
  uint32_t error_length;
};
extern Settings settings;

// ---- driver and diagnostics (driver.cpp, diagnostics.cpp) ----
[[noreturn]] void CompileError(int code);
void CompileErrorPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Expect(int32_t token);
bool CheckUndefined();
void EchoErrorLine();
const char* CurrentPath();
int CurrentLine();

// ---- listing (listing.cpp) ----
void ListingPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool ListingOpen();
void ListStringText(const char* text, int length);
void OpenListing(const char* path);
void CloseListing();

// ---- sources, preprocessor, lexer ----
void OpenSource(const char* name);
void InitSources();
void ReadLine();
int NextChar();
bool ReadIdentifier();
int32_t NextToken();
bool IsBlank(int c);
bool IsDigit(int c);
bool IsHexDigit(int c);
bool IsIdentStart(int c);
bool IsIdentChar(int c);
bool IsLead(int c);
void HandleDirective();
bool AlreadyIncluded(const char* name);
void IncludeSource(const char* name);
void FreeSources();
void ExpandMacro(int symbol);
void InitCharClasses();
// The first non-blank character ahead, without consuming it (for labels).
int PeekNonBlank();

// ---- symbols, types, nodes (symbols.cpp, nodes.cpp) ----
void InitSymbols();
int LookupGlobal(const char* name);
int LookupLocal(const char* name, int global);
int DeclareGlobalName(const char* name);
void DefineKeyword(const char* name, int32_t token);
void ClearLocals();
char* TextStore(const char* s, uint32_t length);
void ResolveIdentifier();
bool SymbolIsLocal(int symbol);

int NodeAlloc(int words);
int MakeNode1(int32_t kind, int32_t a);
int MakeNode2(int32_t kind, int32_t a, int32_t b);
int MakeNode3(int32_t kind, int32_t a, int32_t b, int32_t c);
inline int32_t& Nw(int node, int i) { return g->pool[node + i]; }
int32_t SizeOfType(int32_t type);
bool IsScalarType(int32_t type);
bool IsUnsignedType(int32_t type);
bool IsPointerType(int32_t type);
bool IsScalarOrPointer(int32_t type);
int32_t UsualType(int32_t a, int32_t b);
void CheckSameType(int32_t a, int32_t b);
int32_t Promote(int32_t type);
int32_t MakePointer(int32_t to);
int32_t PointeeSize(int32_t pointer);
bool PermanentNodes();

// ---- emitter, registers, labels (emitter.cpp, registers.cpp) ----
void ResetCodeState();
void EmitByte(uint8_t b);
void EmitWord(uint16_t w);
void EmitDword(uint32_t d);
void EmitRR(uint8_t op, int rd, int rs);
void EmitRI(uint8_t op, int rd, int rs, uint32_t operand);
void EmitI(uint8_t op, uint32_t operand);
int NewLabel();
uint32_t ReferenceLabel(int label);
uint32_t ReferenceLabelAt(int label, uint32_t offset);
void PlaceLabel(int label);
int NewPlacedLabel();
bool LabelPlaced(int label);
uint32_t LabelAddress(int label);
void PatchChain(int label, uint32_t address);
void Jump(int label);
void JumpIfZeroFlag(int label, int sense);
void CmpImm(int32_t value, int reg);
void FunctionLabel(const char* name, bool is_static);
void FunctionPrologue();
void FunctionEpilogue(int32_t frame_size);
void EmitTrapStub(int number);
void DeclarationLabel(int symbol);
void ListSkip(int32_t bytes);
uint32_t DataAddress();  // absolute address of the data byte at capacity - data_size
void ReserveData(uint32_t bytes);
void WriteData(uint32_t address, const void* bytes, uint32_t n);
void WriteData32At(uint32_t address, uint32_t value);

void ResetRegisters();
int DReg();
int SReg();
void PushReg();
void PopReg();
void MoveTo(int reg, bool force);
void SwapDS();
int BeginRegion();
void EndRegion(int old_floor);
struct RegisterMap {
  int8_t reg[6];
};
RegisterMap SaveMap();
void RestoreMap(const RegisterMap& map);

// ---- expressions (expr_parser.cpp, expr_codegen.cpp) ----
int Expression();
int AssignmentExpression();
int32_t ConstExpr();
int LoadValue(int node);
bool IsTypeStart();
int32_t TypeName();
void GenExprStatement(int node);
void GenCondition(int node, int sense, int label);
void GenExpr(int node);
void GenCondJump(int node, int sense, int label);
void GenString(int node);

// ---- statements (statements.cpp) ----
void Statement();
void FlushReturn();

// ---- declarations (declarations.cpp) ----
void ExternalDeclaration();
int32_t TypeSpecifier(bool* found);
bool IsDeclarationStart();

}  // namespace qelm::cc
