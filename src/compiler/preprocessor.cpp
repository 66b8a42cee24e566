// The preprocessor: the directives of "#" lines, macro definitions, macro
// expansion with arguments, and "##" joins inside macro bodies.
#include <cstring>

#include "compiler/internal.h"

namespace qelm::cc {

// Runs directive lines and feeds macro text to whoever calls NextChar. Define stores each body as
// a NUL-terminated string in g->text and keeps its offset in the symbol's value. ExpandMacro
// collects arguments in the same array past the text area, points the parameter symbols at them
// and pushes a frame; NextChar then reads the body through g->cursor and pops the frame at the
// NUL. Parameters are macro symbols too, so a body refers to its arguments by name and holds no
// copy of them.
bool AlreadyIncluded(const char* name);
void IncludeSource(const char* name);

namespace {

char* TextAppendByte(uint32_t& used, uint32_t limit, char c) {
  if (used >= limit) CompileError(kErrTextFull);
  g->text[used] = c;
  return &g->text[used++];
}

void TextAppend(uint32_t& used, uint32_t limit, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) TextAppendByte(used, limit, s[i]);
}

bool MatchWord(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

void SkipLineBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// Reads an identifier at p into `out` (bounded); returns its length, 0 when p
// starts none.
size_t ScanIdentifier(const char*& p, char* out, size_t max) {
  if (!IsIdentStart(static_cast<unsigned char>(*p))) return 0;
  size_t n = 0;
  while (IsIdentChar(static_cast<unsigned char>(*p)) || (IsLead(static_cast<unsigned char>(*p)) && p[1])) {
    // A lead byte takes its trail byte along, so a trail byte that looks like ASCII punctuation
    // cannot end the name.
    const int take = IsLead(static_cast<unsigned char>(*p)) ? 2 : 1;
    for (int i = 0; i < take; ++i) {
      // Characters past max are consumed but not stored; out needs room for max + 1 bytes.
      if (n < max) out[n++] = *p;
      ++p;
    }
  }
  out[n] = 0;
  return n;
}

bool SameIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
    if (!x) return true;
  }
}

int ParameterSymbol(const char* macro, int i) {
  char name[kLineMax + 16];
  // The parameters of a macro SQ are the symbols SQ_0, SQ_1 and so on, which keeps those of
  // different macros apart.
  std::snprintf(name, sizeof name, "%s_%d", macro, i);
  return LookupGlobal(name);
}

// Reads the parameter list, then copies the body with each parameter name replaced by its symbol
// name. For "#define SQ(x) x*x" the stored body is a blank, "SQ_0*SQ_0" and a line feed.
void DefineWithParameters(int macro) {
  const char* p = g->cursor;  // just after "("
  const char* names[64];
  int count = 0;
  char ident[kLineMax + 2];
  SkipLineBlanks(p);
  if (*p != ')') {
    for (;;) {
      SkipLineBlanks(p);
      const size_t n = ScanIdentifier(p, ident, kLineMax);
      if (n == 0 || count >= 64) CompileError(kErrSyntax);
      // The name is stored away because ident is overwritten by the next parameter and again by
      // the body scan.
      names[count++] = TextStore(ident, static_cast<uint32_t>(n));
      SkipLineBlanks(p);
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p == ')') break;
      g->cursor = p;
      CompileError(kErrSyntax);
    }
  }
  ++p;  // ")"
  const char* macro_name = g->symbols[macro].name;
  for (int i = 0; i < count; ++i) {
    Symbol& s = g->symbols[ParameterSymbol(macro_name, i)];
    s.kind = kSymMacro;
    s.type = 0;
    // Until a call supplies an argument, the parameter points at a lone NUL and so has an empty
    // body.
    s.value = static_cast<int32_t>(g->text_used);
    TextAppendByte(g->text_used, kTextAreaSize, 0);
  }
  const uint32_t body = g->text_used;
  for (;;) {
    // A continuation line overwrites g->line, which is fine because everything before the
    // backslash is already copied. Define has switched directives off, so a continuation line
    // starting with '#' comes back as text instead of being run.
    if (*p == '\\' && p[1] == '\n') {
      ReadLine();
      p = g->line;
      continue;
    }
    if (*p == 0 || *p == '\n') break;
    const char* at = p;
    const size_t n = ScanIdentifier(p, ident, kLineMax);
    if (n == 0) {
      const int take = IsLead(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
      TextAppend(g->text_used, kTextAreaSize, p, static_cast<size_t>(take));
      p += take;
      continue;
    }
    int param = -1;
    // The loop runs to the end, so a name listed twice resolves to its last position.
    for (int i = 0; i < count; ++i)
      if (SameIgnoringAsciiCase(ident, names[i])) param = i;
    if (param < 0) {
      TextAppend(g->text_used, kTextAreaSize, at, static_cast<size_t>(p - at));
    } else {
      char pname[kLineMax + 16];
      const int len = std::snprintf(pname, sizeof pname, "%s_%d", macro_name, param);
      TextAppend(g->text_used, kTextAreaSize, pname, static_cast<size_t>(len));
    }
  }
  TextAppendByte(g->text_used, kTextAreaSize, '\n');
  TextAppendByte(g->text_used, kTextAreaSize, 0);
  // ExpandMacro reads this many arguments; with "F()" it is 0 and a call takes none.
  g->symbols[macro].type = count;
  g->symbols[macro].value = static_cast<int32_t>(body);
}

void Define() {
  const int32_t saved_state = g->parse_state;
  // The name must become a global symbol even when the directive stands inside a function body, so
  // the state is switched for the duration and put back at the end.
  g->parse_state = kStGlobal;
  g->directives_enabled = false;
  const char* p = g->cursor;
  SkipLineBlanks(p);
  g->cursor = p;
  char ident[kLineMax + 2];
  if (ScanIdentifier(p, ident, kLineMax) == 0) CompileError(kErrDirective);
  g->cursor = p;
  const int macro = DeclareGlobalName(ident);
  if (!macro) CompileError(kErrDirective);
  g->symbols[macro].kind = kSymMacro;
  g->symbols[macro].type = 0;
  if (*p == '(') {
    g->cursor = p + 1;
    DefineWithParameters(macro);
  } else {
    // For a bare "#define FLAG" the skipped character is the line feed itself, which leaves an
    // empty body.
    if (*p) ++p;  // the one character after the name
    const uint32_t body = g->text_used;
    TextAppend(g->text_used, kTextAreaSize, p, std::strlen(p));
    TextAppendByte(g->text_used, kTextAreaSize, 0);
    g->symbols[macro].value = static_cast<int32_t>(body);
  }
  // An empty line under the cursor tells ReadLine that the directive is used up and that it should
  // fetch another line.
  g->line[0] = 0;
  g->cursor = g->line;
  g->directives_enabled = true;
  g->parse_state = saved_state;
}

void Include() {
  if (g->source_depth >= kSourceDepth) CompileError(kErrIncludeDepth);
  const char* p = g->cursor;
  SkipLineBlanks(p);
  g->cursor = p;
  if (*p != '"') CompileError(kErrIncludeName);
  ++p;
  char name[kLineMax + 2];
  size_t n = 0;
  while (*p != '"') {
    if (*p == '\n' || *p == 0) {
      g->cursor = p;
      CompileError(kErrIncludeName);
    }
    const int take = IsLead(static_cast<unsigned char>(*p)) && p[1] != '\n' ? 2 : 1;
    for (int i = 0; i < take; ++i) name[n++] = *p++;
  }
  name[n] = 0;
  g->cursor = p + 1;
  // A name already on the list is dropped silently, so each file is read once however often it is
  // named.
  if (AlreadyIncluded(name)) {
    g->line[0] = 0;
    g->cursor = g->line;
    return;
  }
  IncludeSource(name);
  // The lone line feed makes ReadLine return at once; the next line then comes from the new
  // source, now on top of the stack.
  std::strcpy(g->line, "\n");
  g->cursor = g->line;
}

}  // namespace

// Expects '#' at g->line[0]. What is left at g->cursor on return decides what ReadLine does: text
// there is passed on as input, an empty string makes it read on.
void HandleDirective() {
  const char* word = g->line + 1;
  if (MatchWord(word, "define")) {
    g->cursor = word + 6;
    Define();
  } else if (MatchWord(word, "include")) {
    g->cursor = word + 7;
    Include();
  } else if (MatchWord(word, "trap")) {
    // The pending number is the count before the increment, so the first trap gets 0. The rest of
    // the line stays as input.
    g->trap_pending = g->trap_counter++;
    g->cursor = word + 4;
  } else if (MatchWord(word, "asm")) {
    g->cursor = word + 3;
    if (g->asm_open) CompileError(kErrDirective);
    // While this is set, ReadLine sends lines without a leading '#' to the listing and does not
    // return them.
    g->asm_open = true;
    g->line[0] = 0;
    g->cursor = g->line;
  } else if (MatchWord(word, "endasm")) {
    g->cursor = word + 6;
    if (!g->asm_open) CompileError(kErrDirective);
    g->asm_open = false;
  } else if (*word == ' ') {
    g->line[0] = 0;
    g->cursor = g->line;
  } else {
    g->cursor = word;
    CompileError(kErrDirective);
  }
}

namespace {

void PushMacro(const char* body, uint32_t arg_pos, int resume_char, const char* resume_cursor) {
  // The depth limits frames open at one time; the running count also stops expansions that go on
  // without nesting deeply.
  if (g->macro_depth >= kMacroDepth || ++g->macro_expansions > kMaxMacroExpansions) CompileError(kErrMacroDepth);
  g->macros[g->macro_depth++] = MacroFrame{resume_cursor, arg_pos, resume_char};
  g->cursor = body;
}

// A "##" join: the identifier after it, when it names a macro without
// parameters, continues with that macro's body.
bool JoinAfterHashes() {
  const char* p = g->cursor + 2;
  char ident[kLineMax + 2];
  size_t n = 0;
  while (IsIdentChar(static_cast<unsigned char>(*p)) || (IsLead(static_cast<unsigned char>(*p)) && p[1])) {
    const int take = IsLead(static_cast<unsigned char>(*p)) ? 2 : 1;
    for (int i = 0; i < take; ++i) {
      if (n < static_cast<size_t>(kLineMax)) ident[n++] = *p;
      ++p;
    }
  }
  ident[n] = 0;
  // A second "##" right after the name is swallowed, so that the text behind it joins on as well.
  if (p[0] == '#' && p[1] == '#') p += 2;
  const int32_t saved_state = g->parse_state;
  g->parse_state = kStGlobal;
  const int sym = LookupGlobal(ident);
  g->parse_state = saved_state;
  const Symbol& s = g->symbols[sym];
  // The cursor has not moved yet, so on false NextChar delivers the '#' as an ordinary character.
  if (s.kind != kSymMacro) return false;
  if (s.type != 0) CompileError(kErrDirective);
  // The frame keeps the character after the name and the position behind it. At the end of the
  // text a blank stands in and the cursor stays on the NUL, so the following read ends the
  // enclosing body.
  const int resume = *p ? static_cast<unsigned char>(*p) : ' ';
  PushMacro(g->text + s.value, g->args_used, resume, *p ? p + 1 : p);
  return true;
}

uint32_t ArgAppend(char c) {
  if (g->args_used >= kTextAreaSize + kArgAreaSize) CompileError(kErrTextFull);
  g->text[g->args_used] = c;
  return g->args_used++;
}

void SkipBlanks() {
  while (IsBlank(g->ch)) NextChar();
}

// Collects one argument of a macro call into the argument area.
void CollectArgument(bool last, bool paren) {
  int depth = 0;
  for (;;) {
    const int c = g->ch;
    // The closing ')' or ';' is left in g->ch for the caller, unlike the comma below, which is
    // consumed.
    if (depth == 0 && ((paren && c == ')') || (!paren && c == ';'))) break;
    // The last parameter takes the remaining commas: with two parameters, F(a, b, c) yields "a"
    // and "b, c". Commas inside inner parentheses never split, since depth is then above 0.
    if (depth == 0 && c == ',' && !last) {
      NextChar();
      break;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (IsIdentStart(c)) {
      while (IsIdentChar(g->ch) || IsLead(g->ch)) {
        if (IsLead(g->ch)) {
          ArgAppend(static_cast<char>(g->ch));
          NextChar();
        }
        ArgAppend(static_cast<char>(g->ch));
        NextChar();
      }
      continue;
    }
    ArgAppend(static_cast<char>(c));
    NextChar();
  }
  ArgAppend(0);
}

}  // namespace

void ExpandMacro(int symbol) {
  // Errors inside the expansion are marked where the outermost name ends:
  // the character looked ahead to after the name.
  if (g->macro_depth == 0) g->macro_origin = g->cursor > g->line ? g->cursor - 1 : g->cursor;
  if (g->macro_depth >= kMacroDepth) CompileError(kErrMacroDepth);
  const Symbol& s = g->symbols[symbol];
  // Taken before any argument is collected, so popping the frame frees all of them together.
  const uint32_t arg_pos = g->args_used;
  if (s.type > 0) {
    SkipBlanks();
    const bool paren = g->ch == '(';
    if (paren) NextChar();
    for (int j = 0; j < s.type; ++j) {
      SkipBlanks();
      const uint32_t start = g->args_used;
      CollectArgument(j == s.type - 1, paren);
      g->symbols[ParameterSymbol(s.name, j)].value = static_cast<int32_t>(start);
    }
    if (paren && g->ch == ')') NextChar();
  }
  PushMacro(g->text + s.value, arg_pos, g->ch, g->cursor);
  // Loads the first character of the body; an empty body pops its frame at once and gives back the
  // character saved in it.
  NextChar();
}

int NextChar() {
  for (;;) {
    // A NUL ends either a macro body or the current line; only the second case needs a new line.
    if (*g->cursor == 0) {
      if (g->macro_depth > 0) {
        const MacroFrame& f = g->macros[--g->macro_depth];
        g->cursor = f.cursor;
        g->args_used = f.arg_pos;
        return g->ch = f.ch;
      }
      ReadLine();
      continue;
    }
    // Joins exist only inside an expansion; "##" in plain source text passes through unchanged.
    if (g->macro_depth > 0 && g->cursor[0] == '#' && g->cursor[1] == '#' &&
        IsIdentChar(static_cast<unsigned char>(g->cursor[2])) && JoinAfterHashes())
      continue;
    return g->ch = static_cast<unsigned char>(*g->cursor++);
  }
}

}  // namespace qelm::cc
