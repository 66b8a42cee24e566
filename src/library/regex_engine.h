// The regular-expression engine: Shift-JIS patterns compile to a tree, the
// tree to a non-deterministic automaton whose edge order fixes the priority
// of alternatives and repetitions, and a depth-first matcher takes the first
// successful path from the leftmost position where one exists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

// Tree of a parsed pattern. Nodes are shared where a counted repeat copies
// its atom: building the automaton visits a shared node once per copy.
enum class RegexNodeKind : uint8_t {
  kLiteral,      // a: the character's bytes (lead << 8 | trail for two), b: its length
  kLineStart,
  kLineEnd,
  kClass,        // a: index into classes
  kConcat,       // a then b
  kAlternation,  // a tried after b
  kStar,         // a zero or more times, greedy
  kLazyStar,     // a zero or more times, lazy
  kEmpty,
  kGroupOpen,    // a: group number
  kGroupClose,   // a: group number
};

struct RegexNode {
  RegexNodeKind kind;
  uint32_t a = 0;
  uint32_t b = 0;
};

struct RegexTree {
  std::vector<RegexNode> nodes;
  std::vector<std::string> classes;  // class texts
  uint32_t groups = 0;               // number of "(" groups
  uint32_t root = 0;
};

// Parses a pattern; false only when it exceeds the engine's size limits
// (groups nested deeper than kRegexMaxNesting, or a tree beyond
// kRegexMaxNodes). Patterns that break the grammar still parse.
inline constexpr int kRegexMaxNesting = 500;
inline constexpr uint32_t kRegexMaxNodes = 1u << 20;
bool ParseRegex(std::string_view pattern, RegexTree& tree);

// The automaton: state 0 is the start, state 1 the final state.
enum class NfaEdgeKind : uint8_t { kLiteral, kClass, kEmpty, kGroupOpen, kGroupClose };

struct NfaEdge {
  NfaEdgeKind kind;
  uint8_t length = 0;   // literal: 1 or 2 bytes
  uint16_t chr = 0;     // literal: the byte, or lead << 8 | trail
  uint32_t arg = 0;     // class index or group number
  uint32_t target = 0;
  int32_t next = -1;    // next edge of the same state, -1 at the end
  bool Consuming() const { return kind == NfaEdgeKind::kLiteral || kind == NfaEdgeKind::kClass; }
};

struct RegexNfa {
  std::vector<int32_t> first_edge;   // per state, -1 for none
  std::vector<NfaEdge> edges;
  std::vector<std::string> classes;
  uint32_t entries = 1;              // number of groups + 1
  bool line_start = false;           // the pattern starts with "^"
  bool line_end = false;             // the pattern ends with "$"
  // The bytes a match can start with, when every match consumes a first
  // character (a search skips other start positions).
  bool starts_anywhere = true;
  std::array<bool, 256> first_bytes{};
};

// Builds the automaton of a tree; nullptr when it would exceed
// kRegexMaxEdges edges.
inline constexpr uint32_t kRegexMaxEdges = 1u << 18;
std::unique_ptr<RegexNfa> BuildNfa(const RegexTree& tree);

// Parses and builds; nullptr when a limit is exceeded.
std::unique_ptr<RegexNfa> CompileRegex(std::string_view pattern);

// Matching flags: 1 compares single-byte literals ignoring ASCII case.
inline constexpr uint32_t kRegexIgnoreCase = 1;

// One entry of a match: offsets into the text, or kRegexUnset for a group
// the search did not record.
inline constexpr uint32_t kRegexUnset = 0xFFFFFFFFu;
struct RegexSpan {
  uint32_t start = kRegexUnset;
  uint32_t end = kRegexUnset;
};

// Searches the text (its end is its length or its first zero byte). On a
// match fills `spans` with nfa.entries entries (entry 0 the whole match) and
// returns true.
bool RegexMatch(const RegexNfa& nfa, std::string_view text, uint32_t flags, std::vector<RegexSpan>& spans);

// The class text that the escape letter of "\d", "\D", "\s", "\S", "\w"
// or "\W" stands for, or nullptr for any other letter.
const char* ClassEscapeText(uint8_t letter);

// Whether the character at `chr` (one or two bytes) is in the class text.
bool MatchClass(std::string_view cls, const uint8_t* chr, int length);

}  // namespace qelm
