// The lexer: identifiers, keywords, numbers, character constants, strings,
// comments and operators.
#include <cstdio>
#include <cstring>

#include "compiler/internal.h"

namespace qelm::cc {

namespace {
// Turns the character stream into tokens for the parser. NextToken skips blanks and comments,
// picks a reader by the first character and leaves the result in g: token, and for constants and
// strings also token_value and token_float. The readers share one convention: g->ch is the current
// unconsumed character, and each returns with it just past what was read. Macro names are expanded
// and reading resumes, so the caller does not receive them as tokens. InitCharClasses must run
// first, because all the class tests read its table.
enum CharClass : uint8_t { kBlank = 1, kDigit = 2, kHex = 4, kLower = 8, kUpper = 16, kIdent = 32, kLeadByte = 64 };
uint8_t g_classes[256];
}  // namespace

void InitCharClasses() {
  std::memset(g_classes, 0, sizeof g_classes);
  for (int c : {' ', '\t', '\r', '\n'}) g_classes[c] |= kBlank;
  for (int c = '0'; c <= '9'; ++c) g_classes[c] |= kDigit | kHex;
  for (int c = 'a'; c <= 'z'; ++c) g_classes[c] |= kLower | kIdent;
  for (int c = 'A'; c <= 'Z'; ++c) g_classes[c] |= kUpper | kIdent;
  for (int c = 'a'; c <= 'f'; ++c) g_classes[c] |= kHex;
  for (int c = 'A'; c <= 'F'; ++c) g_classes[c] |= kHex;
  g_classes[static_cast<unsigned char>('_')] |= kIdent;
  // First bytes of two-byte characters. Code that meets one must take the following byte with it,
  // whatever that byte looks like on its own.
  for (int c = 0x81; c <= 0x9F; ++c) g_classes[c] |= kLeadByte;
  for (int c = 0xE0; c <= 0xFC; ++c) g_classes[c] |= kLeadByte;
}

bool IsBlank(int c) { return c >= 0 && c < 256 && (g_classes[c] & kBlank); }
bool IsDigit(int c) { return c >= 0 && c < 256 && (g_classes[c] & kDigit); }
bool IsHexDigit(int c) { return c >= 0 && c < 256 && (g_classes[c] & kHex); }
bool IsLead(int c) { return c >= 0 && c < 256 && (g_classes[c] & kLeadByte); }
bool IsIdentStart(int c) { return c >= 0 && c < 256 && (g_classes[c] & (kIdent | kLeadByte)); }
// Lead bytes are left out here, so ReadIdentifier tests for them separately and can copy both
// bytes of the pair.
bool IsIdentChar(int c) { return c >= 0 && c < 256 && (g_classes[c] & (kIdent | kDigit)); }

bool ReadIdentifier() {
  if (!IsIdentStart(g->ch)) return false;
  size_t n = 0;
  while (IsIdentChar(g->ch) || IsLead(g->ch)) {
    const bool lead = IsLead(g->ch);
    // An overlong name is still consumed to its end but stored only up to kLineMax bytes, which
    // leaves room for the terminating zero.
    if (n < static_cast<size_t>(kLineMax)) g->name[n++] = static_cast<char>(g->ch);
    NextChar();
    if (lead) {
      if (n < static_cast<size_t>(kLineMax)) g->name[n++] = static_cast<char>(g->ch);
      NextChar();
    }
  }
  g->name[n] = 0;
  return true;
}

int PeekNonBlank() {
  if (!IsBlank(g->ch)) return g->ch;
  // The cursor is already past g->ch, so the scan starts there. It stays within the current text
  // and gives 0 when only blanks remain.
  const char* p = g->cursor;
  while (*p && IsBlank(static_cast<unsigned char>(*p))) ++p;
  return static_cast<unsigned char>(*p);
}

namespace {

// Expects a character that passed IsHexDigit. Setting bit 32 folds upper case to lower, so 'F'
// gives 5 + 10 = 15.
int HexValue(int c) { return c <= '9' ? c - '0' : (c | 32) - 'a' + 10; }

// The value of an escape; the backslash is the current character. Returns -1
// for a continued line (no character).
int Escape() {
  NextChar();
  const int c = g->ch;
  switch (c) {
    case 'n': NextChar(); return 10;
    case 'r': NextChar(); return 13;
    case 't': NextChar(); return 9;
    case 'b': NextChar(); return 8;
    case 'f': NextChar(); return 12;
    case '\n': NextChar(); return -1;
    case 'x': {
      NextChar();
      int v = 0;
      // At most two digits are taken, so \x414 is the character 0x41 followed by a plain 4; \x
      // with no digit gives 0.
      for (int i = 0; i < 2 && IsHexDigit(g->ch); ++i) {
        v = v * 16 + HexValue(g->ch);
        NextChar();
      }
      return v;
    }
    case '0': {
      NextChar();
      int v = 0;
      // Up to three octal digits may follow the 0: \0101 is 65, and \0777 is 511, cut to 255.
      for (int i = 0; i < 3 && g->ch >= '0' && g->ch <= '7'; ++i) {
        v = v * 8 + g->ch - '0';
        NextChar();
      }
      return v & 0xFF;
    }
    default:
      break;
  }
  // An escape starting with 1 to 9 is decimal, not octal, with up to three digits in all: \65 is
  // 65 and \300 wraps to 44.
  if (c >= '1' && c <= '9') {
    int v = c - '0';
    NextChar();
    for (int i = 0; i < 2 && IsDigit(g->ch); ++i) {
      v = v * 10 + g->ch - '0';
      NextChar();
    }
    return v & 0xFF;
  }
  // Any other character stands for itself, which is how \\, \' and \" work.
  NextChar();
  return c;
}

void SetConstant(uint32_t value, bool is_float) {
  g->token = kTokConst;
  // For a float this word carries its bit pattern, not a converted number; token_float tells the
  // two apart.
  g->token_value = static_cast<int32_t>(value);
  g->token_float = is_float;
}

uint32_t FloatBitsOf(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

void Number() {
  uint32_t value = 0;
  if (g->ch == '0') {
    NextChar();
    if (g->ch == 'x' || g->ch == 'X') {
      NextChar();
      while (IsHexDigit(g->ch)) {
        value = value * 16 + static_cast<uint32_t>(HexValue(g->ch));
        NextChar();
      }
      return SetConstant(value, false);
    }
    if (g->ch == 'b' || g->ch == 'B') {
      NextChar();
      while (g->ch == '0' || g->ch == '1') {
        value = value * 2 + static_cast<uint32_t>(g->ch - '0');
        NextChar();
      }
      return SetConstant(value, false);
    }
  }
  // A leading 0 that is not followed by x or b falls through to here, so 017 is seventeen. The
  // unsigned arithmetic wraps modulo 2^32 for longer numbers.
  while (IsDigit(g->ch)) {
    value = value * 10 + static_cast<uint32_t>(g->ch - '0');
    NextChar();
  }
  if (g->ch == '.') {
    char text[96];
    int n = std::snprintf(text, sizeof text, "%d.", static_cast<int32_t>(value));
    NextChar();
    while (IsDigit(g->ch)) {
      // Fraction digits beyond the buffer are consumed but dropped, keeping the last byte for the
      // zero. No exponent is read: 1.5e3 ends before the e.
      if (n < static_cast<int>(sizeof text) - 1) text[n++] = static_cast<char>(g->ch);
      NextChar();
    }
    text[n] = 0;
    float f = 0;
    std::sscanf(text, "%f", &f);
    if (g->ch == 'f' || g->ch == 'F') NextChar();
    return SetConstant(FloatBitsOf(f), true);
  }
  if (g->ch == 'f' || g->ch == 'F') {
    NextChar();
    return SetConstant(FloatBitsOf(static_cast<float>(static_cast<int32_t>(value))), true);
  }
  SetConstant(value, false);
}

void CharConstant() {
  NextChar();
  int value;
  if (g->ch == '\n') CompileError(kErrStringLine);
  if (IsLead(g->ch)) {
    // A two-byte character becomes one value with the first byte high: 0x82 0xA0 gives 33440.
    value = g->ch * 256;
    NextChar();
    value += g->ch;
    NextChar();
  } else if (g->ch == '\\') {
    value = Escape();
    // After a continued line the constant is the first character of the next line.
    if (value < 0) value = g->ch, NextChar();
  } else {
    value = g->ch;
    NextChar();
  }
  if (g->ch == '\n') CompileError(kErrStringLine);
  if (g->ch != '\'') CompileError(kErrQuote);
  NextChar();
  SetConstant(static_cast<uint32_t>(value), false);
}

void StoreStringByte(int c) {
  // The macro-argument area follows in the same array, so the limit is kTextAreaSize and not the
  // size of text.
  if (g->text_used >= kTextAreaSize) CompileError(kErrTextFull);
  g->text[g->text_used++] = static_cast<char>(c);
}

void String(bool join) {
  // Adjacent literals join only if nothing was stored in the text area since the last one. "ab"
  // "cd" overwrites the first zero, keeps string_start and ends with a token_value of 5, final
  // zero included.
  if (join && g->text_used > 0 && g->text_used == g->string_end) {
    --g->text_used;  // over the previous terminating zero
  } else {
    g->string_start = g->text_used;
  }
  NextChar();
  for (;;) {
    const int c = g->ch;
    if (c == '"') {
      NextChar();
      break;
    }
    if (c == '\n') CompileError(kErrStringLine);
    if (c == '\\') {
      const int v = Escape();
      if (v >= 0) StoreStringByte(v);
      continue;
    }
    StoreStringByte(c);
    NextChar();
    // The second byte is stored unexamined, since it may equal a quote or a backslash.
    if (IsLead(c)) {
      StoreStringByte(g->ch);
      NextChar();
    }
  }
  StoreStringByte(0);
  g->string_end = g->text_used;
  g->token = kTokString;
  g->token_value = static_cast<int32_t>(g->text_used - g->string_start);
  g->token_float = false;
}

void SkipBlockComment() {
  g->comment_depth = 1;
  NextChar();
  while (g->comment_depth > 0) {
    if (IsLead(g->ch)) {
      NextChar();
      NextChar();
    } else if (g->ch == '*') {
      NextChar();
      if (g->ch == '/') {
        --g->comment_depth;
        NextChar();
      }
    } else if (g->ch == '/') {
      NextChar();
      if (g->ch == '*') {
        ++g->comment_depth;
        NextChar();
      }
    } else {
      NextChar();
    }
  }
}

// Operators: the longest form is taken. `second` is tried after the first
// character, `third` after the second.
int32_t Operator() {
  const int c = g->ch;
  NextChar();
  // Consumes the character only on a match, so a failed test leaves it for the next alternative or
  // the next token: a+++b reads as ++ and then +.
  auto next_is = [](int want) {
    if (g->ch != want) return false;
    NextChar();
    return true;
  };
  switch (c) {
    case '!': return next_is('=') ? kTokNe : kTokNot;
    case '~': return kTokTilde;
    case '+': return next_is('+') ? kTokInc : next_is('=') ? kTokAddAssign : kTokAdd;
    case '-': return next_is('-') ? kTokDec : next_is('=') ? kTokSubAssign : next_is('>') ? kTokArrow : kTokSub;
    case '*': return next_is('=') ? kTokMulAssign : kTokMul;
    case '/': return next_is('=') ? kTokDivAssign : kTokDiv;
    case '%': return next_is('=') ? kTokModAssign : kTokMod;
    case '>':
      if (next_is('>')) return next_is('=') ? kTokShrAssign : kTokShr;
      return next_is('=') ? kTokGe : kTokGt;
    case '<':
      if (next_is('<')) return next_is('=') ? kTokShlAssign : kTokShl;
      return next_is('=') ? kTokLe : kTokLt;
    case '=': return next_is('=') ? kTokEq : kTokAssign;
    case '&': return next_is('&') ? kTokLogAnd : next_is('=') ? kTokAndAssign : kTokAnd;
    case '|': return next_is('|') ? kTokLogOr : next_is('=') ? kTokOrAssign : kTokOr;
    case '^': return next_is('=') ? kTokXorAssign : kTokXor;
    case '?': return kTokQuest;
    case ',': return kTokComma;
    case '(': return kTokLParen;
    case ')': return kTokRParen;
    case '[': return kTokLBracket;
    case ']': return kTokRBracket;
    case '{': return kTokLBrace;
    case '}': return kTokRBrace;
    case ':': return kTokColon;
    case ';': return kTokSemi;
    case '.': return kTokDot;
    default: CompileError(kErrSyntax);
  }
}

}  // namespace

int32_t NextToken() {
  // Read before g->token is overwritten, and kept across macro expansion, so a literal produced by
  // a macro can still join the one before it.
  const bool after_string = g->token == kTokString;
  for (;;) {
    while (IsBlank(g->ch)) NextChar();
    const int c = g->ch;
    if (IsIdentStart(c)) {
      ReadIdentifier();
      ResolveIdentifier();
      if (g->token == kSymMacro) {
        ExpandMacro(g->token_symbol);
        continue;
      }
      return g->token;
    }
    if (IsDigit(c)) {
      Number();
      return g->token;
    }
    if (c == '\'') {
      CharConstant();
      return g->token;
    }
    if (c == '"') {
      String(after_string);
      return g->token;
    }
    if (c == '/') {
      // Looks ahead without consuming, so that a plain / or /= reaches Operator intact.
      const char next = *g->cursor;
      if (next == '*') {
        NextChar();
        SkipBlockComment();
        continue;
      }
      if (next == '/') {
        while (g->ch != '\n') NextChar();
        continue;
      }
    }
    g->token = Operator();
    g->token_float = false;
    return g->token;
  }
}

}  // namespace qelm::cc
