// Thompson-style construction of the automaton from the tree. Each new edge
// goes to the front of its state's list and the matcher tries a list from the
// front, so an edge added later has priority.
#include "library/regex_engine.h"
#include "platform/sjis.h"

namespace qelm {

namespace {

class NfaBuilder {
 public:
  NfaBuilder(const RegexTree& tree, RegexNfa& nfa) : tree_(tree), nfa_(nfa) {}

  bool Run() {
    NewState();  // 0: start
    NewState();  // 1: final
    nfa_.classes = tree_.classes;
    nfa_.entries = tree_.groups + 1;
    Build(tree_.root, 0, 1);
    return !overflow_;
  }

 private:
  uint32_t NewState() {
    if (nfa_.first_edge.size() >= kRegexMaxEdges) overflow_ = true;
    nfa_.first_edge.push_back(-1);
    return static_cast<uint32_t>(nfa_.first_edge.size() - 1);
  }

  void AddEdge(uint32_t from, uint32_t to, NfaEdgeKind kind, uint32_t arg = 0, uint16_t chr = 0, uint8_t length = 0) {
    if (nfa_.edges.size() >= kRegexMaxEdges) {
      overflow_ = true;
      return;
    }
    NfaEdge e;
    e.kind = kind;
    e.length = length;
    e.chr = chr;
    e.arg = arg;
    e.target = to;
    e.next = nfa_.first_edge[from];
    nfa_.first_edge[from] = static_cast<int32_t>(nfa_.edges.size());
    nfa_.edges.push_back(e);
  }

  // Builds `node` between states a and b. The second operands of
  // concatenations and alternations are followed in the loop, so the depth of
  // the recursion is that of the groups and repetitions, not the length of
  // the pattern.
  void Build(uint32_t node, uint32_t a, uint32_t b) {
    while (!overflow_) {
      const RegexNode& n = tree_.nodes[node];
      switch (n.kind) {
        case RegexNodeKind::kLiteral:
          AddEdge(a, b, NfaEdgeKind::kLiteral, 0, static_cast<uint16_t>(n.a), static_cast<uint8_t>(n.b));
          return;
        case RegexNodeKind::kClass: AddEdge(a, b, NfaEdgeKind::kClass, n.a); return;
        case RegexNodeKind::kEmpty: AddEdge(a, b, NfaEdgeKind::kEmpty); return;
        case RegexNodeKind::kGroupOpen: AddEdge(a, b, NfaEdgeKind::kGroupOpen, n.a); return;
        case RegexNodeKind::kGroupClose: AddEdge(a, b, NfaEdgeKind::kGroupClose, n.a); return;
        case RegexNodeKind::kLineStart:
          // Anywhere but at the start state that path cannot match.
          if (a == 0) {
            nfa_.line_start = true;
            AddEdge(a, b, NfaEdgeKind::kEmpty);
          }
          return;
        case RegexNodeKind::kLineEnd:
          if (b == 1) {
            nfa_.line_end = true;
            AddEdge(a, b, NfaEdgeKind::kEmpty);
          }
          return;
        case RegexNodeKind::kConcat: {
          const uint32_t s = NewState();
          Build(n.a, a, s);
          node = n.b;
          a = s;
          continue;
        }
        case RegexNodeKind::kAlternation:
          Build(n.a, a, b);
          node = n.b;
          continue;
        case RegexNodeKind::kStar: {
          const uint32_t f = NewState();
          const uint32_t g = NewState();
          AddEdge(a, f, NfaEdgeKind::kEmpty);
          AddEdge(g, f, NfaEdgeKind::kEmpty);
          AddEdge(f, b, NfaEdgeKind::kEmpty);
          node = n.a;
          a = f;
          b = g;
          continue;
        }
        case RegexNodeKind::kLazyStar: {
          const uint32_t f = NewState();
          const uint32_t g = NewState();
          AddEdge(a, f, NfaEdgeKind::kEmpty);
          Build(n.a, f, g);
          AddEdge(g, f, NfaEdgeKind::kEmpty);
          AddEdge(f, b, NfaEdgeKind::kEmpty);
          return;
        }
      }
    }
  }

  const RegexTree& tree_;
  RegexNfa& nfa_;
  bool overflow_ = false;
};

// Marks the first bytes of the characters a consuming edge can take. Lead
// bytes are always possible (a double-byte member compares both bytes, and a
// lead byte before the end of the text is a character by itself), and so is
// the other case of a letter (the search may ignore case).
void MarkFirstBytes(const RegexNfa& nfa, const NfaEdge& e, std::array<bool, 256>& bytes) {
  for (int b = 1; b < 256; ++b) {
    const uint8_t c = static_cast<uint8_t>(b);
    if (SjisIsLead(c)) {
      bytes[c] = true;
    } else if (e.kind == NfaEdgeKind::kClass) {
      bytes[c] = bytes[c] || MatchClass(nfa.classes[e.arg], &c, 1);
    }
  }
  if (e.kind == NfaEdgeKind::kLiteral && e.length == 1) {
    const uint8_t c = static_cast<uint8_t>(e.chr);
    bytes[c] = bytes[AsciiLower(c)] = bytes[AsciiUpper(c)] = true;
  }
}

// Follows the edges that consume nothing from the start state: the consuming
// edges met there take a match's first character, and reaching the final
// state means a match may consume nothing.
void FindFirstBytes(RegexNfa& nfa) {
  std::vector<bool> seen(nfa.first_edge.size(), false);
  std::vector<uint32_t> todo{0};
  seen[0] = true;
  nfa.starts_anywhere = false;
  while (!todo.empty() && !nfa.starts_anywhere) {
    const uint32_t state = todo.back();
    todo.pop_back();
    for (int32_t i = nfa.first_edge[state]; i >= 0; i = nfa.edges[static_cast<size_t>(i)].next) {
      const NfaEdge& e = nfa.edges[static_cast<size_t>(i)];
      if (e.Consuming()) {
        MarkFirstBytes(nfa, e, nfa.first_bytes);
      } else if (e.target == 1) {
        nfa.starts_anywhere = true;
      } else if (!seen[e.target]) {
        seen[e.target] = true;
        todo.push_back(e.target);
      }
    }
  }
}

}  // namespace

std::unique_ptr<RegexNfa> BuildNfa(const RegexTree& tree) {
  auto nfa = std::make_unique<RegexNfa>();
  NfaBuilder builder(tree, *nfa);
  if (!builder.Run()) return nullptr;
  FindFirstBytes(*nfa);
  return nfa;
}

}  // namespace qelm
