#include "core/title_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <optional>

#include "core/config.h"
#include "platform/sjis.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

bool Exists(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.empty() ? "." : host_path.c_str(), &st) == 0;
}

// The components of a title path between its separators; empty ones
// (doubled separators) are left out.
std::vector<std::string_view> SplitComponents(std::string_view path, const std::vector<size_t>& separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t sep : separators) {
    if (sep > start) parts.push_back(path.substr(start, sep - start));
    start = sep + 1;
  }
  if (start < path.size()) parts.push_back(path.substr(start));
  return parts;
}

// The entry of host directory `dir` ("" for the current directory, else
// ending in "/") whose title name equals `component` ignoring case.
std::optional<std::string> MatchInDirectory(const std::string& dir, std::string_view component) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  const bool ascii_component = IsAscii(component);
  std::optional<std::string> best;
  while (const dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    const bool ascii_name = IsAscii(name);
    // A name with bytes above 0x7F has such bytes in Shift-JIS too.
    if (ascii_component != ascii_name) continue;
    if (!SjisEqualNoCase(ascii_name ? std::string(name) : TitleNameOfHostName(name), component)) continue;
    if (!best || name < *best) best = std::string(name);
  }
  closedir(d);
  return best;
}

// Splits off the part of a title path that names where it starts: the disc
// root, "/" for an absolute path, or nothing for a relative one. Returns the
// host form of that start; `rest` keeps the remainder.
std::string TakeStart(std::string_view& rest) {
  std::string disc = Paths().disc_root;
  while (disc.size() > 1 && disc.back() == '/') disc.pop_back();
  if (!disc.empty()) {
    const std::string disc_title = Utf8ToSjis(disc);
    if (rest.substr(0, disc_title.size()) == disc_title &&
        (rest.size() == disc_title.size() || IsTitleSeparator(rest[disc_title.size()]))) {
      rest.remove_prefix(disc_title.size());
      return disc == "/" ? disc : disc + "/";
    }
  }
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0])))
    rest.remove_prefix(2);
  if (!rest.empty() && IsTitleSeparator(rest[0])) return "/";
  return "";
}

}  // namespace

std::vector<size_t> TitleSeparatorPositions(std::string_view sjis_path) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < sjis_path.size(); ++i) {
    if (SjisIsLead(static_cast<uint8_t>(sjis_path[i]))) {
      ++i;
      continue;
    }
    if (IsTitleSeparator(sjis_path[i])) positions.push_back(i);
  }
  return positions;
}

std::string TitleNameOfHostName(std::string_view host_name) {
  if (IsAscii(host_name)) return std::string(host_name);
  std::string sjis = Utf8ToSjis(host_name);
  if (SjisToUtf8(sjis) == host_name) return sjis;
  return std::string(host_name);
}

std::string ResolveTitlePath(std::string_view sjis_path) {
  std::string_view rest = sjis_path;
  const std::string start = TakeStart(rest);
  const std::vector<size_t> separators = TitleSeparatorPositions(rest);
  const bool trailing = !separators.empty() && separators.back() == rest.size() - 1;
  const std::vector<std::string_view> parts = SplitComponents(rest, separators);
  if (parts.empty()) return start;

  std::vector<std::string> host_parts;
  host_parts.reserve(parts.size());
  std::string direct = start;
  for (size_t i = 0; i < parts.size(); ++i) {
    host_parts.push_back(IsAscii(parts[i]) ? std::string(parts[i]) : SjisToUtf8(parts[i]));
    direct += host_parts.back();
    if (i + 1 < parts.size()) direct += '/';
  }
  const std::string tail = trailing ? "/" : "";
  if (Exists(direct)) return direct + tail;

  // Walk the components, matching each one that does not exist as written.
  std::string current = start;
  bool matching = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string candidate = current + host_parts[i];
    if (matching && !Exists(candidate)) {
      // The bytes as they are (a name stored in Shift-JIS, or a host path
      // handed over in UTF-8), then any letter case.
      const std::string raw(parts[i]);
      if (raw != host_parts[i] && Exists(current + raw))
        candidate = current + raw;
      else if (auto match = MatchInDirectory(current, parts[i]))
        candidate = current + *match;
      else
        matching = false;  // nothing exists below a missing component
    }
    current = std::move(candidate);
    if (i + 1 < parts.size()) current += '/';
  }
  return current + tail;
}

}  // namespace qelm
