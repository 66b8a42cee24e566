/*
 * Answers INI reads and carries out edits on a list of text lines that keeps the file's layout. A
 * read loads the text, finds the first section with a matching name, then the first matching key
 * in it. The free functions load the file anew on each call, while IniSnapshot keeps one loaded
 * text and runs the same lookup and value rules on it. An edit changes the loaded lines and writes
 * the whole text back through a temporary file. Names and values found in a line are views into
 * it, so they must be copied before that line changes.
 */
#include "platform/ini_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/sjis.h"

namespace qelm {

namespace {

// Strips blanks and tabs at both ends, and at the back also a carriage return. The result is a
// view into the caller's text and is empty when nothing else is there.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

struct Line {
  std::string text;  // without the line end
};

// A loaded file. The starting values also serve a file that does not exist yet, so a newly created
// one gets CRLF line ends.
struct IniText {
  std::vector<Line> lines;
  std::string eol = "\r\n";
  bool ends_with_eol = true;
};

bool Load(const std::string& file, IniText& ini) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();
  size_t start = 0;
  bool crlf_seen = false, lf_seen = false;
  while (start < data.size()) {
    size_t nl = data.find('\n', start);
    // The last line has no line end. Data that does end in a newline leaves the loop by its
    // condition, so no empty extra line is added.
    if (nl == std::string::npos) {
      ini.lines.push_back({data.substr(start)});
      ini.ends_with_eol = false;
      break;
    }
    size_t end = nl;
    if (end > start && data[end - 1] == '\r') {
      --end;
      crlf_seen = true;
    } else {
      lf_seen = true;
    }
    ini.lines.push_back({data.substr(start, end - start)});
    start = nl + 1;
  }
  // One CRLF is enough to keep CRLF for the whole file, so a file with mixed line ends is written
  // back with CRLF throughout. LF is taken when no line ended in CRLF.
  if (lf_seen && !crlf_seen) ini.eol = "\n";
  return true;
}

// The section name of a "[name]" line, or false.
bool SectionName(std::string_view line, std::string_view& name) {
  std::string_view t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  // Text after the first closing bracket is ignored and the name is trimmed: "[ Main ] x" gives
  // "Main".
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// The key and value of a "key=value" line, or false.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  // The first equals sign splits the line, so "a=b=c" gives the key "a" and the value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// Index range [begin, end) of the lines of a section's body; false when the
// section is missing. `end` is the next section's header (or the line count).
bool FindSection(const IniText& ini, std::string_view section, size_t& begin, size_t& end) {
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    std::string_view name;
    if (SectionName(ini.lines[i].text, name) && SjisEqualNoCase(name, section)) {
      // The body starts after the header, so begin - 1 is the header's own index, which
      // IniDeleteSection relies on. When two sections share a name, the first one is used.
      begin = i + 1;
      end = begin;
      while (end < ini.lines.size()) {
        std::string_view other;
        if (SectionName(ini.lines[end].text, other)) break;
        ++end;
      }
      return true;
    }
  }
  return false;
}

bool FindValueIn(const IniText& ini, std::string_view section, std::string_view key, std::string& value) {
  size_t begin, end;
  if (!FindSection(ini, section, begin, end)) return false;
  for (size_t i = begin; i < end; ++i) {
    std::string_view k, v;
    if (KeyValue(ini.lines[i].text, k, v) && SjisEqualNoCase(k, key)) {
      // One matching pair of quotes is removed after trimming, so blanks inside the quotes
      // survive. The size check keeps a value that is a single quote character from counting as
      // its own pair.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      value.assign(v);
      return true;
    }
  }
  return false;
}

bool FindValue(const std::string& file, std::string_view section, std::string_view key, std::string& value) {
  IniText ini;
  return Load(file, ini) && FindValueIn(ini, section, key, value);
}

bool Save(const std::string& file, IniText& ini);

// The value rules of the two readers, given the key's text or nothing.
std::string StringValue(bool found, std::string value, std::string_view fallback, size_t max_chars) {
  // The fallback is trimmed like a value from the file, but quotes around it stay.
  if (!found) value.assign(Trim(fallback));
  if (max_chars && value.size() > max_chars) value.resize(max_chars);
  return value;
}

int32_t IntValue(bool found, const std::string& value, int32_t fallback) {
  return !found || value.empty() ? fallback : ParseProfileInt(value);
}

}  // namespace

// Deriving from IniText lets the header get by with a forward declaration while the lookup
// functions here take the snapshot's text directly.
struct IniSnapshot::Text : IniText {};

IniSnapshot::IniSnapshot(const std::string& file) : text_(std::make_unique<Text>()) {
  if (!Load(file, *text_)) text_.reset();
}
// Defined here because the unique_ptr can destroy a Text only where that type is complete.
IniSnapshot::~IniSnapshot() = default;

std::string IniSnapshot::ReadString(std::string_view section, std::string_view key, std::string_view fallback,
                                    size_t max_chars) const {
  std::string value;
  const bool found = text_ && FindValueIn(*text_, section, key, value);
  return StringValue(found, std::move(value), fallback, max_chars);
}

int32_t IniSnapshot::ReadInt(std::string_view section, std::string_view key, int32_t fallback) const {
  std::string value;
  const bool found = text_ && FindValueIn(*text_, section, key, value);
  return IntValue(found, value, fallback);
}

std::string IniReadString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback, size_t max_chars) {
  std::string value;
  const bool found = FindValue(file, section, key, value);
  return StringValue(found, std::move(value), fallback, max_chars);
}

int32_t ParseProfileInt(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967295" comes out as
  // -1. For "-5", v is 5 and 0 - 5 wraps to 4294967291, which converts to -5.
  uint32_t v = 0;
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    for (i += 2; i < t.size(); ++i) {
      char c = t[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      v = v * 16 + static_cast<uint32_t>(d);
    }
  } else {
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + static_cast<uint32_t>(t[i] - '0');
  }
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

int32_t IniReadInt(const std::string& file, std::string_view section, std::string_view key, int32_t fallback) {
  std::string value;
  const bool found = FindValue(file, section, key, value);
  return IntValue(found, value, fallback);
}

bool IniWriteString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value) {
  IniText ini;
  // The result is not needed here: a missing file leaves the text empty, and the section and key
  // are then added to it.
  Load(file, ini);
  const std::string line = std::string(key) + "=" + std::string(value);
  size_t begin, end;
  if (!FindSection(ini, section, begin, end)) {
    // Puts a blank line before the new section unless the file is empty or already ends in one.
    if (!ini.lines.empty() && !Trim(ini.lines.back().text).empty()) ini.lines.push_back({""});
    ini.lines.push_back({"[" + std::string(section) + "]"});
    ini.lines.push_back({line});
  } else {
    bool replaced = false;
    for (size_t i = begin; i < end; ++i) {
      std::string_view k, v;
      if (KeyValue(ini.lines[i].text, k, v) && SjisEqualNoCase(k, key)) {
        // The key keeps the spelling it has in the file, while blanks around it and the equals
        // sign go. k points into the text being replaced, which works because the new string is
        // complete before it is assigned.
        ini.lines[i].text = std::string(k) + "=" + std::string(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      // Stepping back over blank lines keeps the gap before the next section. With the body "a=1",
      // "" the new line goes between the two.
      size_t at = end;  // after the section's last non-blank line
      while (at > begin && Trim(ini.lines[at - 1].text).empty()) --at;
      ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), {line});
    }
  }
  return Save(file, ini);
}

namespace {
bool Save(const std::string& file, IniText& ini) {
  ini.ends_with_eol = true;
  std::string out;
  for (const Line& l : ini.lines) out += l.text + ini.eol;
  // The new text goes to a file beside the target and is then renamed over it, so a write that
  // fails midway leaves the old file as it was.
  const std::string temp = file + ".tmp";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    if (!o) return false;
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Closing flushes the buffered bytes, so the check below also sees errors that show up only
    // then.
    o.close();
    if (!o) {
      std::remove(temp.c_str());
      return false;
    }
  }
  return std::rename(temp.c_str(), file.c_str()) == 0;
}
}  // namespace

bool IniDeleteKey(const std::string& file, std::string_view section, std::string_view key) {
  IniText ini;
  if (!Load(file, ini)) return true;  // nothing to delete
  size_t begin, end;
  if (!FindSection(ini, section, begin, end)) return true;
  // Removes the first matching line, the one reads would find. A second line with the same key
  // then becomes the one they find.
  for (size_t i = begin; i < end; ++i) {
    std::string_view k, v;
    if (KeyValue(ini.lines[i].text, k, v) && SjisEqualNoCase(k, key)) {
      ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(i));
      return Save(file, ini);
    }
  }
  return true;
}

bool IniDeleteSection(const std::string& file, std::string_view section) {
  IniText ini;
  if (!Load(file, ini)) return true;
  size_t begin, end;
  if (!FindSection(ini, section, begin, end)) return true;
  // begin - 1 takes the header along, and the range runs up to the next header, so comments and
  // blank lines of the section go too.
  ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(begin - 1),
                  ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
  return Save(file, ini);
}

std::vector<std::string> IniSectionNames(const std::string& file) {
  std::vector<std::string> names;
  IniText ini;
  if (!Load(file, ini)) return names;
  for (const Line& l : ini.lines) {
    std::string_view name;
    if (SectionName(l.text, name)) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> IniKeyNames(const std::string& file, std::string_view section) {
  std::vector<std::string> names;
  IniText ini;
  size_t begin, end;
  if (!Load(file, ini) || !FindSection(ini, section, begin, end)) return names;
  for (size_t i = begin; i < end; ++i) {
    std::string_view k, v;
    if (KeyValue(ini.lines[i].text, k, v)) names.emplace_back(k);
  }
  return names;
}

std::string PackNameList(const std::vector<std::string>& names, size_t size, size_t& count) {
  std::string out;
  for (const std::string& n : names) {
    out += n;
    out += '\0';
  }
  // Too small for the two closing zeros; returning here also keeps size - 2 below from wrapping
  // around.
  if (size < 2) {
    count = 0;
    return std::string(size, '\0');
  }
  // The names "ab" and "c" pack to 5 bytes plus the final zero. A size of 6 holds them and count
  // is 5; with a size of 5 the list is cut to the 3 bytes "ab" and its zero, two zeros follow, and
  // count is 3.
  if (out.size() + 1 > size) {
    out.resize(size - 2);
    count = size - 2;
    return out + std::string(2, '\0');
  }
  count = out.size();
  out += '\0';
  return out;
}

}  // namespace qelm
