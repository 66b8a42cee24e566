// nfa_compile, nfa_free, rex_match and rex_free. A compiled expression is a
// token naming a slot of the expression table (its low five bits) and the
// compile that filled it (the other bits), so a freed or invented token
// names nothing. A match array lives in script memory, where scripts read
// it: (groups + 1) entries of two text addresses {start, end}, 0 for a group
// the search did not record.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "library/library_families.h"
#include "library/regex_engine.h"
#include "library/regex_tables.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

// A null nfa marks the slot as free; the token is set and cleared together with it.
struct RegexSlot {
  std::unique_ptr<RegexNfa> nfa;
  uint32_t token = 0;
};

std::array<RegexSlot, kRegexSlots> g_regex;
std::array<ScriptAddr, kMatchSlots> g_matches{};
// Runs on through FreeAllRegex, so tokens from before a teardown do not match slots refilled soon
// after it.
uint32_t g_compiles = 0;

constexpr uint32_t kSlotBits = 5;
static_assert(kRegexSlots == 1 << kSlotBits);

uint32_t NewToken(int slot) {
  // The count cycles through 1..134217727, the 27 bits left above the slot number, and skips 0 so
  // that no token is 0. The third compile, placed in slot 2, gives 3 << 5 | 2 = 98.
  g_compiles = g_compiles % (std::numeric_limits<uint32_t>::max() >> kSlotBits) + 1;
  return g_compiles << kSlotBits | static_cast<uint32_t>(slot);
}

const RegexNfa* RegexOfToken(uint32_t token) {
  // The mask keeps the index within the table for any value a script passes; comparing the whole
  // token then rejects stale ones.
  const RegexSlot& s = g_regex[token & (kRegexSlots - 1)];
  return token != 0 && s.token == token ? s.nfa.get() : nullptr;
}

const char* ScriptText(ScriptAddr addr, uint32_t* length) {
  return Mem().String(addr, std::numeric_limits<uint32_t>::max(), length);
}

template <class Table, class Pred>
int LowestSlot(const Table& table, Pred pred) {
  for (size_t i = 0; i < table.size(); ++i)
    if (pred(table[i])) return static_cast<int>(i);
  return -1;
}

uint32_t NfaCompileBuiltin(const BuiltinArgs& a) {
  uint32_t length = 0;
  const char* pattern = ScriptText(a.U(0), &length);
  if (!pattern) return 0;
  // The slot is found before compiling, so a full table costs no compile, and it is filled only
  // after success, so a failed compile changes nothing.
  const int slot = LowestSlot(g_regex, [](const RegexSlot& s) { return !s.nfa; });
  if (slot < 0) return 0;
  std::unique_ptr<RegexNfa> nfa = CompileRegex(std::string_view(pattern, length));
  if (!nfa) return 0;
  RegexSlot& s = g_regex[static_cast<size_t>(slot)];
  s.nfa = std::move(nfa);
  s.token = NewToken(slot);
  return s.token;
}

uint32_t NfaFreeBuiltin(const BuiltinArgs& a) {
  const uint32_t token = a.U(0);
  if (!RegexOfToken(token)) return 0;
  // Destroys the automaton and clears the token, so freeing the same token again returns 0.
  g_regex[token & (kRegexSlots - 1)] = RegexSlot{};
  return 1;
}

// Writes the match array: offsets become addresses into the searched text.
ScriptAddr NewMatchArray(const std::vector<RegexSpan>& spans, ScriptAddr text) {
  const uint32_t bytes = static_cast<uint32_t>(spans.size() * 8);
  const ScriptAddr array = Mem().Allocate(bytes, true);
  if (!array) return 0;
  // Unset offsets need their own case: adding 0xFFFFFFFF would wrap to the address just before the
  // text.
  auto address = [text](uint32_t offset) { return offset == kRegexUnset ? 0 : text + offset; };
  for (size_t i = 0; i < spans.size(); ++i) {
    const ScriptAddr entry = array + static_cast<uint32_t>(i * 8);
    Mem().Write32(entry, address(spans[i].start));
    Mem().Write32(entry + 4, address(spans[i].end));
  }
  return array;
}

uint32_t RexMatchBuiltin(const BuiltinArgs& a) {
  const RegexNfa* nfa = RegexOfToken(a.U(0));
  const ScriptAddr text_addr = a.U(1);
  const ScriptAddr out = a.U(2);
  uint32_t length = 0;
  const char* text = ScriptText(text_addr, &length);
  if (!nfa || !text || !Mem().Valid(out, 4)) return 0;
  // A slot for the array is secured before the search. Failures up to here leave the script's out
  // word untouched, while a search without a match writes 0 to it.
  const int slot = LowestSlot(g_matches, [](ScriptAddr m) { return m == 0; });
  if (slot < 0) return 0;
  std::vector<RegexSpan> spans;
  ScriptAddr array = 0;
  if (RegexMatch(*nfa, std::string_view(text, length), a.U(3), spans)) array = NewMatchArray(spans, text_addr);
  Mem().Write32(out, array);
  if (!array) return 0;
  g_matches[static_cast<size_t>(slot)] = array;
  // Counts the whole match as well, so a pattern with two groups returns 3.
  return static_cast<uint32_t>(spans.size());
}

uint32_t RexFreeBuiltin(const BuiltinArgs& a) {
  const ScriptAddr array = a.U(0);
  // Only an address still recorded here is freed, so a repeated or made-up one returns 0 without
  // reaching the allocator. The m != 0 test keeps an argument of 0 from matching an empty slot.
  const int slot = LowestSlot(g_matches, [array](ScriptAddr m) { return m != 0 && m == array; });
  if (slot < 0) return 0;
  Mem().Free(array);
  g_matches[static_cast<size_t>(slot)] = 0;
  return 1;
}

}  // namespace

// Releases what scripts left behind: automatons are destroyed with their slots, while match arrays
// must be handed back to script memory explicitly.
void FreeAllRegex() {
  for (RegexSlot& s : g_regex) s = RegexSlot{};
  for (ScriptAddr& m : g_matches) {
    if (m) Mem().Free(m);
    m = 0;
  }
}

int LiveRegexCount() {
  int n = 0;
  for (const RegexSlot& s : g_regex) n += s.nfa ? 1 : 0;
  return n;
}

int LiveMatchCount() {
  int n = 0;
  for (ScriptAddr m : g_matches) n += m ? 1 : 0;
  return n;
}

void InstallRegexBuiltins() {
  SetBuiltinHandler(FindBuiltin("nfa_compile"), NfaCompileBuiltin);
  SetBuiltinHandler(FindBuiltin("nfa_free"), NfaFreeBuiltin);
  SetBuiltinHandler(FindBuiltin("rex_match"), RexMatchBuiltin);
  SetBuiltinHandler(FindBuiltin("rex_free"), RexFreeBuiltin);
}

}  // namespace qelm
