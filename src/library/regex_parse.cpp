// Tokenizer and recursive-descent parser of regular expressions. Tokens are
// tried in a fixed order at each character (two-character tokens before their
// first character); a lead byte and the byte after it form one character.
#include <algorithm>
#include <cstring>

#include "library/regex_engine.h"
#include "platform/sjis.h"

namespace qelm {

namespace {

enum class Tok { kOpen, kClose, kLazyStar, kLazyPlus, kLazyOpt, kStar, kPlus, kOpt, kRepeat, kClass,
                 kLineStart, kLineEnd, kBar, kLiteral, kEnd };

struct Token {
  Tok kind = Tok::kEnd;
  size_t start = 0;     // where the token begins in the pattern
  uint16_t chr = 0;     // literal: the byte, or lead << 8 | trail
  uint8_t length = 0;   // literal: 1 or 2
  std::string cls;      // class text
  uint32_t min = 0;     // counted repeat
  uint32_t max = 0;     // 0: no maximum
  bool lazy = false;
};

// Counts in braces saturate here; any repeat this large exceeds the node
// limit anyway.
constexpr uint32_t kMaxCount = 1u << 24;

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  Parser(std::string_view pattern, RegexTree& tree) : p_(pattern), tree_(tree) {}

  bool Run() {
    tree_ = RegexTree{};
    Next();
    uint32_t root = ParseAlternation(0);
    // A stray ")" at the top is a literal, so only the end stops the parse.
    tree_.root = root;
    return !failed_;
  }

 private:
  uint8_t At(size_t i) const { return i < p_.size() ? static_cast<uint8_t>(p_[i]) : 0; }
  size_t CharLength(size_t i) const { return SjisIsLead(At(i)) && At(i + 1) ? 2 : 1; }

  void SetLiteral(size_t at, size_t length) {
    tok_.kind = Tok::kLiteral;
    tok_.length = static_cast<uint8_t>(length);
    tok_.chr = length == 2 ? static_cast<uint16_t>(At(at) << 8 | At(at + 1)) : At(at);
  }
  void SetClass(std::string text) {
    tok_.kind = Tok::kClass;
    tok_.cls = std::move(text);
  }

  // Decodes the escaped character at i (the byte after a backslash) that is
  // not a class escape; appends its bytes to out and returns the position
  // after it.
  size_t EscapedChar(size_t i, std::string& out) const {
    const uint8_t c = At(i);
    switch (c) {
      case 'n': case 'N': out += '\n'; return i + 1;
      case 'r': case 'R': out += '\r'; return i + 1;
      case 't': case 'T': out += '\t'; return i + 1;
      case 'x': case 'X': {
        int value = 0;
        size_t j = i + 1;
        for (int digits = 0; digits < 2 && HexValue(At(j)) >= 0; ++digits, ++j) value = value * 16 + HexValue(At(j));
        out += static_cast<char>(value);
        return j;
      }
      default: {
        const size_t n = CharLength(i);
        out.append(p_.substr(i, n));
        return i + n;
      }
    }
  }

  void ReadEscape() {
    const uint8_t e = At(pos_ + 1);
    if (e == 0) {  // a backslash at the very end stands for itself
      SetLiteral(pos_, 1);
      pos_ += 1;
      return;
    }
    if (const char* cls = ClassEscapeText(e)) {
      SetClass(cls);
      pos_ += 2;
      return;
    }
    std::string bytes;
    pos_ = EscapedChar(pos_ + 1, bytes);
    tok_.kind = Tok::kLiteral;
    tok_.length = static_cast<uint8_t>(bytes.size());
    tok_.chr = bytes.size() == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]))
                                 : static_cast<uint8_t>(bytes[0]);
  }

  // "[" ... "]": the members are copied; class escapes stay escapes, other
  // escapes become their character. A class that is not closed ends the
  // pattern.
  void ReadClass() {
    std::string text;
    size_t i = pos_ + 1;
    if (At(i) == '^') text += static_cast<char>(At(i++));
    if (At(i) == ']') text += static_cast<char>(At(i++));
    for (;;) {
      const uint8_t c = At(i);
      if (c == 0) { i = p_.size(); break; }
      if (c == ']') { ++i; break; }
      if (c == '\\' && At(i + 1) != 0) {
        if (ClassEscapeText(At(i + 1))) {
          text.append(p_.substr(i, 2));
          i += 2;
        } else {
          i = EscapedChar(i + 1, text);
        }
        continue;
      }
      const size_t n = CharLength(i);
      text.append(p_.substr(i, n));
      i += n;
    }
    SetClass(std::move(text));
    pos_ = i;
  }

  uint32_t ReadCount(size_t& i) const {
    uint32_t value = 0;
    while (At(i) >= '0' && At(i) <= '9') value = std::min(kMaxCount, value * 10 + (At(i++) - '0'));
    return value;
  }

  // "{m}", "{m,n}", "{m,}", "{,n}", each lazy with "}?". A brace that is not
  // closed ends the pattern.
  void ReadRepeat() {
    size_t i = pos_ + 1;
    tok_.kind = Tok::kRepeat;
    tok_.min = ReadCount(i);
    tok_.max = tok_.min;
    if (At(i) == ',') {
      ++i;
      tok_.max = ReadCount(i);
    }
    tok_.lazy = false;
    if (At(i) == '}') {
      ++i;
      if (At(i) == '?') {
        tok_.lazy = true;
        ++i;
      }
    } else {
      i = p_.size();
    }
    pos_ = i;
  }

  void Next() {
    tok_.start = pos_;
    const uint8_t c = At(pos_);
    const uint8_t after = At(pos_ + 1);
    auto simple = [&](Tok kind, size_t length) {
      tok_.kind = kind;
      pos_ += length;
    };
    switch (c) {
      case 0: tok_.kind = Tok::kEnd; return;
      case '(': return simple(Tok::kOpen, 1);
      case ')': return simple(Tok::kClose, 1);
      case '*': return after == '?' ? simple(Tok::kLazyStar, 2) : simple(Tok::kStar, 1);
      case '+': return after == '?' ? simple(Tok::kLazyPlus, 2) : simple(Tok::kPlus, 1);
      case '?': return after == '?' ? simple(Tok::kLazyOpt, 2) : simple(Tok::kOpt, 1);
      case '{': return ReadRepeat();
      case '.': SetClass("\x01-\xff"); pos_ += 1; return;
      case '[': return ReadClass();
      case '|': return simple(Tok::kBar, 1);
      case '\\': return ReadEscape();
      case '^':
        if (pos_ == 0) return simple(Tok::kLineStart, 1);
        break;
      case '$':
        if (after == 0) return simple(Tok::kLineEnd, 1);
        break;
      default: break;
    }
    // Any other character, and "}" and "]" outside a repeat or a class.
    const size_t n = CharLength(pos_);
    SetLiteral(pos_, n);
    pos_ += n;
  }

  uint32_t Add(RegexNodeKind kind, uint32_t a = 0, uint32_t b = 0) {
    if (tree_.nodes.size() >= kRegexMaxNodes) {
      failed_ = true;
      return 0;
    }
    tree_.nodes.push_back(RegexNode{kind, a, b});
    return static_cast<uint32_t>(tree_.nodes.size() - 1);
  }

  // Pieces in order as a chain of concatenations nested to the right.
  uint32_t Sequence(const std::vector<uint32_t>& items) {
    uint32_t result = items.back();
    for (size_t i = items.size() - 1; i-- > 0 && !failed_;) result = Add(RegexNodeKind::kConcat, items[i], result);
    return result;
  }

  bool EndsBranch(int depth) const {
    return tok_.kind == Tok::kEnd || tok_.kind == Tok::kBar || (tok_.kind == Tok::kClose && depth > 0);
  }

  // branch ("|" branch)*: each new branch becomes the first operand.
  uint32_t ParseAlternation(int depth) {
    uint32_t result = ParseBranch(depth);
    while (tok_.kind == Tok::kBar && !failed_) {
      Next();
      const uint32_t branch = ParseBranch(depth);
      result = Add(RegexNodeKind::kAlternation, branch, result);
    }
    return result;
  }

  uint32_t ParseBranch(int depth) {
    if (EndsBranch(depth)) return Add(RegexNodeKind::kEmpty);
    std::vector<uint32_t> pieces;
    while (!EndsBranch(depth) && !failed_) pieces.push_back(ParsePiece(depth));
    return failed_ ? 0 : Sequence(pieces);
  }

  uint32_t ParsePiece(int depth) {
    const uint32_t atom = ParseAtom(depth);
    if (failed_) return 0;
    const Token t = tok_;
    switch (t.kind) {
      case Tok::kStar: Next(); return Add(RegexNodeKind::kStar, atom);
      case Tok::kLazyStar: Next(); return Add(RegexNodeKind::kLazyStar, atom);
      case Tok::kPlus: Next(); return Add(RegexNodeKind::kConcat, atom, Add(RegexNodeKind::kStar, atom));
      case Tok::kLazyPlus: Next(); return Add(RegexNodeKind::kConcat, atom, Add(RegexNodeKind::kLazyStar, atom));
      case Tok::kOpt: Next(); return Add(RegexNodeKind::kAlternation, Add(RegexNodeKind::kEmpty), atom);
      case Tok::kLazyOpt: Next(); return Add(RegexNodeKind::kAlternation, atom, Add(RegexNodeKind::kEmpty));
      case Tok::kRepeat: Next(); return Repeat(atom, t.min, t.max, t.lazy);
      default: return atom;
    }
  }

  // m copies, then either a zero-or-more (no maximum) or n - m optional
  // copies; for m = 0 the whole is optional.
  uint32_t Repeat(uint32_t atom, uint32_t min, uint32_t max, bool lazy) {
    if (max != 0 && max < min) max = min;
    const uint64_t copies = max == 0 ? uint64_t{min} + 1 : uint64_t{max};
    if (tree_.nodes.size() + 2 * copies + 2 > kRegexMaxNodes) {
      failed_ = true;
      return 0;
    }
    const uint32_t empty = Add(RegexNodeKind::kEmpty);
    std::vector<uint32_t> items(min, atom);
    if (max == 0) {
      items.push_back(Add(lazy ? RegexNodeKind::kLazyStar : RegexNodeKind::kStar, atom));
    } else {
      for (uint32_t i = min; i < max; ++i)
        items.push_back(lazy ? Add(RegexNodeKind::kAlternation, atom, empty)
                             : Add(RegexNodeKind::kAlternation, empty, atom));
    }
    if (items.empty()) return empty;
    const uint32_t body = Sequence(items);
    if (min != 0) return body;
    return lazy ? Add(RegexNodeKind::kAlternation, body, empty) : Add(RegexNodeKind::kAlternation, empty, body);
  }

  uint32_t ParseAtom(int depth) {
    switch (tok_.kind) {
      case Tok::kLiteral: {
        const uint32_t n = Add(RegexNodeKind::kLiteral, tok_.chr, tok_.length);
        Next();
        return n;
      }
      case Tok::kClass: {
        tree_.classes.push_back(std::move(tok_.cls));
        const uint32_t n = Add(RegexNodeKind::kClass, static_cast<uint32_t>(tree_.classes.size() - 1));
        Next();
        return n;
      }
      case Tok::kLineStart: Next(); return Add(RegexNodeKind::kLineStart);
      case Tok::kLineEnd: Next(); return Add(RegexNodeKind::kLineEnd);
      case Tok::kOpen: return ParseGroup(depth);
      default: {
        // A quantifier without an atom, or a ")" outside any group: its
        // first byte is a literal and the rest is read again.
        pos_ = tok_.start + 1;
        const uint32_t n = Add(RegexNodeKind::kLiteral, At(tok_.start), 1);
        Next();
        return n;
      }
    }
  }

  // "(" alternation ")": the group number is taken at the "(", and the token
  // after the alternation is taken as its ")".
  uint32_t ParseGroup(int depth) {
    if (depth + 1 > kRegexMaxNesting) {
      failed_ = true;
      return 0;
    }
    const uint32_t group = ++tree_.groups;
    Next();
    const uint32_t inner = ParseAlternation(depth + 1);
    if (failed_) return 0;
    if (tok_.kind == Tok::kClose) Next();
    const uint32_t open = Add(RegexNodeKind::kGroupOpen, group);
    const uint32_t close = Add(RegexNodeKind::kGroupClose, group);
    return Add(RegexNodeKind::kConcat, open, Add(RegexNodeKind::kConcat, inner, close));
  }

  std::string_view p_;
  RegexTree& tree_;
  size_t pos_ = 0;
  Token tok_;
  bool failed_ = false;
};

}  // namespace

const char* ClassEscapeText(uint8_t letter) {
  switch (letter) {
    case 'd': return "0-9";
    case 'D': return "^0-9";
    case 's': return "\t\r\n ";
    case 'S': return "^\t\r\n ";
    case 'w': return "0-9a-zA-Z_";
    case 'W': return "^0-9a-zA-Z_";
    default: return nullptr;
  }
}

bool ParseRegex(std::string_view pattern, RegexTree& tree) {
  Parser parser(pattern, tree);
  return parser.Run();
}

std::unique_ptr<RegexNfa> CompileRegex(std::string_view pattern) {
  RegexTree tree;
  if (!ParseRegex(pattern, tree)) return nullptr;
  return BuildNfa(tree);
}

}  // namespace qelm
