/*
 * Answers the scripts' file searches from a sorted snapshot of one directory. SearchFiles splits
 * the pattern, lists the directory and keeps the entries that WildcardMatch accepts. find_first
 * stores that list under a token and hands out its first file, find_next steps through the rest,
 * and find_close drops it, so files created in between do not appear. file_size and file_check run
 * the same search but keep no token.
 */
#include "library/find_files.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "core/title_path.h"
#include "library/general_families.h"
#include "library/general_run.h"
#include "library/host_tokens.h"
#include "library/script_text.h"
#include "platform/sjis.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {

// One byte less than the record's name field, which leaves room for the terminating zero.
constexpr size_t kMaxNameBytes = 259;

// Pattern elements after the platform's translation of wildcards.
enum : uint32_t {
  // The values start above 0xFFFF, so none can equal a one-byte or two-byte character code.
  kAnyRun = 0x10000,     // "*"
  kRunToLastDot,         // "*" before "."
  kOneOrNone,            // "?"
  kDotOrEnd,             // "." before "*" or "?", or at the end
};

// Makes one element per character, with a double-byte character packed as lead << 8 | trail, so a
// trail byte is never compared on its own. ASCII letters are lowered, which makes matching ignore
// their case.
std::vector<uint32_t> Characters(std::string_view text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLength(text, i);
    uint32_t c = AsciiLower(static_cast<uint8_t>(text[i]));
    if (n == 2) c = c << 8 | static_cast<uint8_t>(text[i + 1]);
    out.push_back(c);
    i += n;
  }
  return out;
}

// Works in place from left to right, so `next` is still the untranslated character. "*.*" becomes
// kRunToLastDot, kDotOrEnd, kAnyRun and therefore also matches "readme", which has no dot; "*."
// matches only names without an extension.
std::vector<uint32_t> TranslatePattern(std::string_view pattern) {
  std::vector<uint32_t> p = Characters(pattern);
  for (size_t i = 0; i < p.size(); ++i) {
    const uint32_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (p[i] == '?') p[i] = kOneOrNone;
    else if (p[i] == '*') p[i] = next == '.' ? kRunToLastDot : kAnyRun;
    else if (p[i] == '.' && (next == '*' || next == '?' || i + 1 == p.size())) p[i] = kDotOrEnd;
  }
  return p;
}

// Matches by recursion over pairs of pattern and name positions. The memo table settles each pair
// once, so a pattern with many "*" costs at most about pattern length times name length instead of
// growing exponentially.
class Matcher {
 public:
  Matcher(std::vector<uint32_t> pattern, std::vector<uint32_t> name)
      : p_(std::move(pattern)), n_(std::move(name)), memo_((p_.size() + 1) * (n_.size() + 1), kUnknown) {
    // Without a dot the limit is the end of the name, so kRunToLastDot can take all of it.
    last_dot_ = n_.size();
    for (size_t i = n_.size(); i-- > 0;)
      if (n_[i] == '.') {
        last_dot_ = i;
        break;
      }
  }
  bool Match(size_t pi, size_t ni) {
    // The reference stays valid through the recursion because the table is never resized, and
    // every step advances a position, so a cell is not re-entered while it is being computed.
    int8_t& m = memo_[pi * (n_.size() + 1) + ni];
    if (m == kUnknown) m = Step(pi, ni) ? 1 : 0;
    return m == 1;
  }

 private:
  static constexpr int8_t kUnknown = -1;
  bool Step(size_t pi, size_t ni) {
    if (pi == p_.size()) return ni == n_.size();
    const bool at_end = ni == n_.size();
    switch (p_[pi]) {
      case kAnyRun:
        return Match(pi + 1, ni) || (!at_end && Match(pi, ni + 1));
      case kRunToLastDot:
        // The run may stop early but never passes the last dot: in "a.b.txt", "*.txt" first tries
        // the dot at 1, then succeeds with the one at 3.
        return Match(pi + 1, ni) || (!at_end && ni < last_dot_ && Match(pi, ni + 1));
      case kOneOrNone:
        if (at_end || n_[ni] == '.') return Match(pi + 1, ni);
        return Match(pi + 1, ni + 1);
      case kDotOrEnd:
        if (at_end) return Match(pi + 1, ni);
        return n_[ni] == '.' && Match(pi + 1, ni + 1);
      default:
        return !at_end && n_[ni] == p_[pi] && Match(pi + 1, ni + 1);
    }
  }
  std::vector<uint32_t> p_, n_;
  std::vector<int8_t> memo_;
  size_t last_dot_;
};

// Splits a title pattern after its last separator (a "\" that is the trail
// byte of a double-byte character is no separator).
void SplitPattern(std::string_view pattern, std::string_view& dir, std::string_view& name) {
  size_t cut = 0;
  // A drive colon also ends the directory part: "C:*.dat" splits into "C:" and "*.dat".
  for (size_t i = 0; i < pattern.size(); i += SjisCharLength(pattern, i))
    if (pattern[i] == '\\' || pattern[i] == '/' || (i == 1 && pattern[i] == ':')) cut = i + 1;
  dir = pattern.substr(0, cut);
  name = pattern.substr(cut);
}

// Zero bytes sort before any real name, which puts "." first and ".." second.
std::string FoldedKey(const std::string& name) {
  if (name == ".") return std::string(1, '\0');
  if (name == "..") return std::string(2, '\0');
  return SjisUpper(name);
}

// The 320-byte find record: attributes, creation, access and write times,
// size high and low, two reserved words, the name (260 bytes) and the short
// name (14 bytes, left empty: Linux file systems keep no short names).
constexpr uint32_t kFindRecordSize = 320;
bool FillFindRecord(ScriptAddr record, const FoundFile& file) {
  uint8_t* p = Mem().Span(record, kFindRecordSize);
  if (!p) return false;
  std::memset(p, 0, kFindRecordSize);
  auto put32 = [p](size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); };
  // Times are stored low word first, while the size below goes high word first, so it cannot use
  // put64.
  auto put64 = [&](size_t at, uint64_t v) {
    put32(at, static_cast<uint32_t>(v));
    put32(at + 4, static_cast<uint32_t>(v >> 32));
  };
  put32(0, file.facts.attributes);
  put64(4, file.facts.creation);
  put64(12, file.facts.access);
  put64(20, file.facts.write);
  put32(28, static_cast<uint32_t>(file.facts.size >> 32));
  put32(32, static_cast<uint32_t>(file.facts.size));
  // The zeroed record supplies the terminator. SearchFiles limits names to kMaxNameBytes, which
  // keeps this copy inside the 260-byte field.
  std::memcpy(p + 44, file.name.data(), file.name.size());
  return true;
}

struct Search {
  std::vector<FoundFile> files;
  size_t next = 0;
};
TokenTable<Search> g_searches(0x46000001);

// Fills the record with the search's next file; false when none is left.
bool NextFound(Search& search, ScriptAddr record) {
  if (search.next >= search.files.size()) return false;
  return FillFindRecord(record, search.files[search.next++]);
}

uint32_t FindFirst(const BuiltinArgs& a) {
  const auto pattern = ScriptText(a.U(0));
  if (!pattern) return static_cast<uint32_t>(-1);
  auto search = std::make_unique<Search>();
  search->files = SearchFiles(*pattern);
  // The search gets a token only after its first record is written, so a failed find_first leaves
  // nothing to close.
  if (!NextFound(*search, a.U(1))) return static_cast<uint32_t>(-1);
  return g_searches.Add(std::move(search));
}

// Returns 0 for an unknown token as well as after the last file; reaching the end does not release
// the token.
uint32_t FindNext(const BuiltinArgs& a) {
  Search* search = g_searches.Find(a.U(0));
  return search && NextFound(*search, a.U(1)) ? 1 : 0;
}

uint32_t FindClose(const BuiltinArgs& a) { return g_searches.Take(a.U(0)) ? 1 : 0; }

// Only the low 32 bits are returned, so a 5 GiB file reports 1 GiB. A missing file, an empty one
// and a directory all give 0, and a wildcard reports the first match in sorted order.
uint32_t FileSize(const BuiltinArgs& a) {
  const auto path = ScriptText(a.U(0));
  if (!path) return 0;
  const std::vector<FoundFile> found = SearchFiles(*path);
  return found.empty() ? 0 : static_cast<uint32_t>(found.front().facts.size);
}

// Directories count as matches too, and the path may hold wildcards.
uint32_t FileCheck(const BuiltinArgs& a) {
  const auto path = ScriptText(a.U(0));
  return path && !SearchFiles(*path).empty() ? 1 : 0;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return Matcher(TranslatePattern(pattern), Characters(name)).Match(0, 0);
}

std::vector<FoundFile> SearchFiles(std::string_view sjis_pattern) {
  std::string_view dir_part, name_part;
  SplitPattern(sjis_pattern, dir_part, name_part);
  std::vector<FoundFile> found;
  // A name pattern longer than a name can be matches nothing on the titles'
  // platform (and would make the matcher's table large).
  if (name_part.empty() || name_part.size() > kMaxNameBytes) return found;
  // A pattern without a directory searches the current one.
  std::string dir = dir_part.empty() ? std::string(".") : ResolveTitlePath(dir_part);
  if (dir.empty()) dir.assign(1, '.');
  if (dir.back() != '/') dir += '/';
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  if (!listing) return found;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string host_name = entry->d_name;
    // The root directory has no parent to report, so its dot entries are left out.
    if (dir == "/" && (host_name == "." || host_name == "..")) continue;
    // Names that Shift-JIS cannot hold, or that are too long for the record,
    // cannot be reported faithfully and are left out.
    const std::string name = Utf8ToSjis(host_name);
    if (name.size() > kMaxNameBytes || SjisToUtf8(name) != host_name) continue;
    if (!WildcardMatch(name_part, name)) continue;
    // An entry that vanished since it was listed has no facts and is skipped.
    if (std::optional<FileFacts> facts = GetFileFacts(dir + host_name, host_name))
      found.push_back({name, *facts});
  }
  // readdir gives no useful order; sorting on the folded key makes results repeatable and decides
  // which match file_size reports.
  std::sort(found.begin(), found.end(),
            [](const FoundFile& x, const FoundFile& y) { return FoldedKey(x.name) < FoldedKey(y.name); });
  return found;
}

void CloseAllFindHandles() { g_searches.Clear(); }

void InstallFindBuiltins() {
  SetHandlersByName({{"find_first", FindFirst},
                     {"find_next", FindNext},
                     {"find_close", FindClose},
                     {"file_size", FileSize},
                     {"file_check", FileCheck}});
}

}  // namespace qelm
