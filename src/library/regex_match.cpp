// The depth-first matcher: from a start position it follows the automaton's
// edges in list order and takes the first path that reaches the final state.
// Group edges record positions as they are passed; the records are not undone
// when a path fails. The search runs on an explicit stack, so a long text
// cannot exhaust the thread's stack.
//
// Two bounds keep every search finite and fast enough:
// - a path never enters a state again at the same position (that would be a
//   cycle of edges that consume nothing);
// - after kBacktrackBudget edges the search goes on remembering every
//   (state, position) pair it has entered and never enters one twice. Whether
//   a pair can reach the final state does not depend on how it was reached,
//   so a pair that failed once is not tried again: the search finds the same
//   match in time bounded by states x positions (only the records that
//   failed paths leave in groups outside the match may differ).
// The remembering search keeps its memory bounded: the pairs are bits of one
// set of states x positions bits, which may not exceed kMaxRememberedBits,
// and it enters at most kMaxRememberedPairs pairs. A search that would need
// more gives up and reports no match, so the builtin always returns.
#include <algorithm>

#include "library/regex_engine.h"
#include "platform/sjis.h"

namespace qelm {

bool MatchClass(std::string_view cls, const uint8_t* chr, int length) {
  auto at = [&](size_t k) -> uint8_t { return k < cls.size() ? static_cast<uint8_t>(cls[k]) : 0; };
  size_t i = 0;
  const bool invert = at(0) == '^';
  if (invert) i = 1;
  bool hit = false;
  while (!hit && at(i) != 0) {
    const uint8_t c = at(i);
    if (SjisIsLead(c) && at(i + 1) != 0) {
      const uint8_t trail = at(i + 1);
      if (at(i + 2) == '-' && SjisIsLead(at(i + 3)) && at(i + 4) != 0) {
        // A range of double-byte characters: lead and trail bytes each in
        // their own range.
        hit = length == 2 && chr[0] >= c && chr[0] <= at(i + 3) && chr[1] >= trail && chr[1] <= at(i + 4);
        i += 5;
      } else {
        hit = length == 2 && chr[0] == c && chr[1] == trail;
        i += 2;
      }
    } else if (at(i + 1) == '-' && at(i + 2) != 0) {
      hit = chr[0] >= c && chr[0] <= at(i + 2);  // a double-byte text character by its lead byte
      i += 3;
    } else if (const char* expanded = c == '\\' ? ClassEscapeText(at(i + 1)) : nullptr) {
      hit = MatchClass(expanded, chr, length);
      i += 2;
    } else {
      hit = chr[0] == c;
      i += 1;
    }
  }
  return hit != invert;
}

namespace {

constexpr uint64_t kBacktrackBudget = 1u << 21;
constexpr uint64_t kMaxRememberedBits = uint64_t{1} << 28;  // 32 MiB
constexpr uint64_t kMaxRememberedPairs = uint64_t{1} << 23;

// (state, position) pairs already entered, for the remembering search.
class VisitedPairs {
 public:
  // False when states x positions is beyond the limit.
  bool Reset(size_t states, size_t positions) {
    positions_ = positions;
    entered_ = 0;
    const uint64_t bits = uint64_t{states} * positions;
    if (bits > kMaxRememberedBits) return false;
    bits_.assign((bits + 63) / 64, 0);
    return true;
  }
  // False when the pair was entered before.
  bool Insert(uint32_t state, uint32_t pos) {
    const uint64_t key = uint64_t{state} * positions_ + pos;
    uint64_t& word = bits_[key / 64];
    const uint64_t bit = uint64_t{1} << (key % 64);
    if (word & bit) return false;
    word |= bit;
    ++entered_;
    return true;
  }
  bool Exhausted() const { return entered_ > kMaxRememberedPairs; }

 private:
  size_t positions_ = 0;
  uint64_t entered_ = 0;
  std::vector<uint64_t> bits_;
};

class Matcher {
 public:
  Matcher(const RegexNfa& nfa, std::string_view text, uint32_t flags)
      : nfa_(nfa), text_(text), ignore_case_(flags == kRegexIgnoreCase) {}

  bool Search(std::vector<RegexSpan>& spans) {
    if (AtEnd(0)) return false;
    on_path_.assign(nfa_.first_edge.size(), 0);
    uint32_t pos = SkipToPossibleStart(0);
    while (!AtEnd(pos)) {
      records_.assign(nfa_.entries, RegexSpan{});
      uint32_t end = 0;
      const Result r = MatchFrom(pos, end);
      if (r == Result::kOverBudget) {
        if (remember_ || !visited_.Reset(nfa_.first_edge.size(), text_.size() + 1)) return false;  // too big
        remember_ = true;
        continue;  // the same start again, remembering
      }
      if (r == Result::kMatch) {
        records_[0] = RegexSpan{pos, end};
        spans = records_;
        return true;
      }
      pos = SkipToPossibleStart(Advance(pos));
    }
    return false;
  }

  // The next start position at or after pos where a match can begin (its
  // byte can start a match), or the end of the text.
  uint32_t SkipToPossibleStart(uint32_t pos) const {
    if (nfa_.starts_anywhere) return pos;
    while (!AtEnd(pos) && !nfa_.first_bytes[At(pos)]) pos = Advance(pos);
    return pos;
  }

 private:
  enum class Result { kFail, kMatch, kOverBudget };
  struct Frame {
    uint32_t state;
    uint32_t pos;
    int32_t edge;       // the next edge to try
    uint32_t on_path;   // the state's previous on-path mark
  };

  uint8_t At(size_t i) const { return i < text_.size() ? static_cast<uint8_t>(text_[i]) : 0; }
  bool AtEnd(size_t i) const { return At(i) == 0; }
  uint32_t CharLength(uint32_t i) const { return SjisIsLead(At(i)) && At(i + 1) ? 2 : 1; }
  bool IsLineBreak(uint8_t c) const { return c == '\r' || c == '\n'; }

  // In line-start mode the next try is at the start of the next line.
  uint32_t Advance(uint32_t pos) const {
    if (!nfa_.line_start) return pos + 1;
    while (!AtEnd(pos) && !IsLineBreak(At(pos))) ++pos;
    while (IsLineBreak(At(pos))) ++pos;
    return pos;
  }

  // Whether a consuming edge takes the character at pos; sets next.
  bool Consume(const NfaEdge& e, uint32_t pos, uint32_t& next) const {
    const uint8_t c = At(pos);
    if (c == 0 || (nfa_.line_end && IsLineBreak(c))) return false;
    const uint32_t length = CharLength(pos);
    bool ok;
    if (e.kind == NfaEdgeKind::kClass) {
      ok = MatchClass(nfa_.classes[e.arg], reinterpret_cast<const uint8_t*>(text_.data()) + pos, static_cast<int>(length));
    } else if (e.length != length) {
      ok = false;
    } else if (length == 2) {
      ok = e.chr == (c << 8 | At(pos + 1));
    } else {
      const uint8_t want = static_cast<uint8_t>(e.chr);
      ok = ignore_case_ ? AsciiLower(want) == AsciiLower(c) : want == c;
    }
    next = pos + length;
    return ok;
  }

  void Enter(uint32_t state, uint32_t pos) {
    if (remember_) {
      if (!visited_.Insert(state, pos)) return;
      stack_.push_back(Frame{state, pos, nfa_.first_edge[state], 0});
      return;
    }
    if (on_path_[state] == pos + 1) return;
    stack_.push_back(Frame{state, pos, nfa_.first_edge[state], on_path_[state]});
    on_path_[state] = pos + 1;
  }
  void Leave() {
    if (!remember_) on_path_[stack_.back().state] = stack_.back().on_path;
    stack_.pop_back();
  }
  void Unwind() {
    while (!stack_.empty()) Leave();
  }

  Result MatchFrom(uint32_t start, uint32_t& end) {
    Enter(0, start);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.edge < 0) {
        Leave();
        continue;
      }
      const NfaEdge& e = nfa_.edges[static_cast<size_t>(f.edge)];
      f.edge = e.next;
      if (remember_ ? visited_.Exhausted() : ++steps_ > kBacktrackBudget) {
        Unwind();
        return Result::kOverBudget;
      }
      const uint32_t pos = f.pos;
      uint32_t next = pos;
      if (e.Consuming()) {
        if (!Consume(e, pos, next)) continue;
      } else if (e.kind == NfaEdgeKind::kGroupOpen) {
        records_[e.arg].start = pos;
      } else if (e.kind == NfaEdgeKind::kGroupClose) {
        records_[e.arg].end = pos;
      }
      if (e.target == 1) {
        // The final state; in line-end mode only before a line break or the end.
        if (nfa_.line_end && !AtEnd(next) && !IsLineBreak(At(next))) continue;
        end = next;
        Unwind();
        return Result::kMatch;
      }
      Enter(e.target, next);
    }
    return Result::kFail;
  }

  const RegexNfa& nfa_;
  std::string_view text_;
  bool ignore_case_;
  bool remember_ = false;
  uint64_t steps_ = 0;
  std::vector<Frame> stack_;
  std::vector<uint32_t> on_path_;  // per state: position + 1 where the current path holds it
  VisitedPairs visited_;
  std::vector<RegexSpan> records_;
};

}  // namespace

bool RegexMatch(const RegexNfa& nfa, std::string_view text, uint32_t flags, std::vector<RegexSpan>& spans) {
  // The text ends at its first zero byte.
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  Matcher matcher(nfa, text, flags);
  return matcher.Search(spans);
}

}  // namespace qelm
