// The symbol table: hashed global and local parts, keywords, and the
// resolution of each identifier the lexer scans.
#include <cstring>

#include "compiler/internal.h"

namespace qelm::cc {

namespace {

uint32_t Hash(const char* name) {
  uint32_t h = 0;
  // Bytes above 0x7F are sign-extended, so they also flip the upper 24 bits. Worked through for
  // "if": 105 after "i", then 105 * 7 = 735, and 735 ^ 102 = 697. Overflow wraps in 32 bits.
  for (const char* p = name; *p; ++p) h = (h * 7) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  return h;
}

// A stored name equals a searched one up to its end or up to a "." in it.
bool NameEquals(const char* stored, const char* searched) {
  for (;; ++stored, ++searched) {
    if (*stored == 0 || *stored == '.') return *searched == 0;
    if (*stored != *searched) return false;
  }
}

// Linear search over the slots first to first + count - 1, beginning at start and wrapping round.
// The first empty slot ends it and is where the name belongs, so emptying a single slot in the
// middle of a run would hide the names stored behind it.
int Probe(const char* name, int first, int start, int count, int full_error, bool* found) {
  int slot = start;
  for (int n = 0; n < count; ++n) {
    const Symbol& s = g->symbols[slot];
    if (s.kind == kSymEmpty) {
      *found = false;
      return slot;
    }
    if (NameEquals(s.name, name)) {
      *found = true;
      return slot;
    }
    slot = slot + 1 == first + count ? first : slot + 1;
  }
  // Reached after count occupied slots without a match. No value is returned past here, so
  // CompileError must not come back.
  CompileError(full_error);
}

// The states in which ResolveIdentifier stops at the global entry and creates no local one.
bool GlobalNamingState() {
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

}  // namespace

char* TextStore(const char* s, uint32_t length) {
  // The extra 1 is the terminating zero, which length does not count.
  if (g->text_used + length + 1 > kTextAreaSize) CompileError(kErrTextFull);
  char* at = g->text + g->text_used;
  std::memcpy(at, s, length);
  at[length] = 0;
  g->text_used += length + 1;
  return at;
}

// Never reports a miss: an unknown name is entered as kSymNew, and callers tell it apart by that
// kind. The name is copied into the text area because callers pass buffers such as g->name, whose
// content changes.
int LookupGlobal(const char* name) {
  bool found;
  const int slot = Probe(name, 0, static_cast<int>(Hash(name) % kGlobalSymbols), kGlobalSymbols, kErrGlobalFull, &found);
  if (!found) {
    Symbol& s = g->symbols[slot];
    s.name = TextStore(name, static_cast<uint32_t>(std::strlen(name)));
    s.kind = kSymNew;
    s.type = 0;
    s.value = 0;
  }
  return slot;
}

int LookupLocal(const char* name, int global) {
  bool found;
  // The mask starts the search 0 to 1023 slots into the local part, so kLocalSymbols must be at
  // least 1024.
  const int slot = Probe(name, kGlobalSymbols, kGlobalSymbols + static_cast<int>(Hash(name) & 1023), kLocalSymbols,
                         kErrLocalFull, &found);
  if (!found) {
    // The local entry shares the name pointer of the global one, so the global lookup has to come
    // first and no second copy of the text is stored.
    g->symbols[slot] = Symbol{g->symbols[global].name, kSymNew, 0, 0};
    g->filled_locals[g->filled_local_count++] = slot;  // at most kLocalSymbols: Probe fails when full
  }
  return slot;
}

// Gives 0 once the name has a kind other than kSymNew. A name that was merely looked up before
// still counts as undeclared.
int DeclareGlobalName(const char* name) {
  const int slot = LookupGlobal(name);
  return g->symbols[slot].kind == kSymNew ? slot : 0;
}

void DefineKeyword(const char* name, int32_t token) {
  Symbol& s = g->symbols[LookupGlobal(name)];
  s.kind = kSymKeyword;
  s.value = token;
}

// Resets just the slots LookupLocal recorded instead of sweeping the whole local part. They go
// together, so no search run is left with a hole in it. Probe has to see a default Symbol as
// kSymEmpty.
void ClearLocals() {
  for (int n = 0; n < g->filled_local_count; ++n) g->symbols[g->filled_locals[n]] = Symbol{};
  g->filled_local_count = 0;
}

bool SymbolIsLocal(int symbol) { return symbol >= kGlobalSymbols; }

// Must run before identifiers are resolved, since a keyword is recognised by the kind of its table
// entry. "void" and "int" yield the same token. "main" is entered as an int function with its
// label already allotted.
void InitSymbols() {
  static const struct {
    const char* name;
    int32_t token;
  } kKeywords[] = {
      {"long", kKwLong}, {"short", kKwShort}, {"char", kKwChar}, {"float", kKwFloat}, {"struct", kKwStruct},
      {"union", kKwUnion}, {"static", kKwStatic}, {"goto", kKwGoto}, {"return", kKwReturn}, {"break", kKwBreak},
      {"continue", kKwContinue}, {"if", kKwIf}, {"else", kKwElse}, {"for", kKwFor}, {"do", kKwDo},
      {"while", kKwWhile}, {"switch", kKwSwitch}, {"case", kKwCase}, {"default", kKwDefault},
      {"typedef", kKwTypedef}, {"sizeof", kKwSizeof}, {"int", kKwInt}, {"void", kKwInt}, {"signed", kKwSigned},
      {"unsigned", kKwUnsigned}, {"extern", kKwExtern},
  };
  for (const auto& k : kKeywords) DefineKeyword(k.name, k.token);
  Symbol& m = g->symbols[LookupGlobal("main")];
  m.kind = kSymFunction;
  m.type = kTInt;
  m.value = NewLabel();
}

// Turns g->name into g->token and, except for keywords, g->token_symbol. Keywords and macros are
// settled first, so neither a member suffix nor a local entry can apply to them.
void ResolveIdentifier() {
  int global = LookupGlobal(g->name);
  const Symbol& plain = g->symbols[global];
  if (plain.kind == kSymKeyword) {
    g->token = plain.value;
    return;
  }
  if (plain.kind == kSymMacro) {
    g->token = kSymMacro;
    g->token_symbol = global;
    return;
  }
  g->token = kTokIdent;
  const bool type_name = g->want_tag || plain.kind == kSymTypedef;
  if (g->member_suffix && !type_name) {
    // With suffix 3 the member "x" becomes "x_3" and gets a global entry of its own, which keeps
    // equal member names of different suffixes apart. g->name is rewritten too, because the local
    // lookup below uses it. A result too long for g->name is cut to fit.
    char suffixed[kLineMax + 16];
    std::snprintf(suffixed, sizeof suffixed, "%s_%d", g->name, g->member_suffix);
    std::memcpy(g->name, suffixed, std::strlen(suffixed) + 1 > sizeof g->name ? sizeof g->name - 1 : std::strlen(suffixed) + 1);
    g->name[sizeof g->name - 1] = 0;
    global = LookupGlobal(g->name);
  }
  g->token_symbol = global;
  if (GlobalNamingState()) return;
  const int local = LookupLocal(g->name, global);
  const Symbol& l = g->symbols[local];
  const Symbol& gs = g->symbols[global];
  if (g->parse_state == kStBody) {
    // Within a body an undeclared local gives way to the global symbol; its kSymNew entry stays in
    // the local part until ClearLocals.
    if (l.kind != kSymNew) g->token_symbol = local;
    return;
  }
  // In the remaining states even a new local entry is the result, except that type names and tags
  // without a local meaning stay global.
  if (l.kind == kSymNew && (type_name || gs.kind == kSymTag)) return;
  g->token_symbol = local;
}

}  // namespace qelm::cc
