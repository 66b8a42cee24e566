/*
 * Turns a numeric folder id into a Linux path by way of the XDG environment variables, the
 * user-dirs.dirs file and the home directory. SpecialFolderPath picks the source for an id, and
 * the helpers each fall back to a default path, so a known id gives a path even with nothing
 * configured. Nothing is cached and no folder is checked for existence or created.
 */
#include "library/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qelm {

namespace {

// A non-empty HOME wins over the password database; "/" is the last resort when the user has no
// entry there.
std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// A value that does not begin with '/' counts as unset, since the XDG rules have relative paths
// ignored.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? std::string(v) : fallback;
}

std::string DataHome() { return EnvOr("XDG_DATA_HOME", Home() + "/.local/share"); }
std::string CacheHome() { return EnvOr("XDG_CACHE_HOME", Home() + "/.cache"); }

std::string FirstDataDir() {
  std::string dirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share");
  // Without a colon, find gives npos and substr keeps the whole text; "/a/share:/b/share" gives
  // "/a/share".
  return dirs.substr(0, dirs.find(':'));
}

// A folder of user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop"); the XDG
// default when the file does not name it.
std::string UserDir(const std::string& key, const std::string& fallback) {
  // If the file cannot be opened the loop never runs and the fallback is returned.
  std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // "$HOME/Desktop" loses its first five characters and becomes Home() + "/Desktop".
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    // An empty or relative value does not end the search, so a later line with the same key can
    // still supply the folder.
    if (!value.empty() && value[0] == '/') return value;
  }
  return fallback;
}

}  // namespace

std::string XdgConfigHome() { return EnvOr("XDG_CONFIG_HOME", Home() + "/.config"); }

std::optional<std::string> SpecialFolderPath(int32_t id) {
  switch (id) {
    case 0x00:  // desktop
    case 0x10:  // desktop directory
      return UserDir("XDG_DESKTOP_DIR", Home() + "/Desktop");
    case 0x02:  // programs
    case 0x0B:  // start menu
      return DataHome() + "/applications";
    case 0x05:  // documents
    case 0x0C:
      return UserDir("XDG_DOCUMENTS_DIR", Home());
    case 0x07: return XdgConfigHome() + "/autostart";        // startup
    case 0x0D: return UserDir("XDG_MUSIC_DIR", Home());      // music
    case 0x0E: return UserDir("XDG_VIDEOS_DIR", Home());     // videos
    case 0x14: return DataHome() + "/fonts";                 // fonts
    case 0x15: return UserDir("XDG_TEMPLATES_DIR", Home());  // templates
    case 0x1A: return XdgConfigHome();                       // application data
    case 0x1C: return DataHome();                            // local application data
    case 0x20: return CacheHome();                           // internet cache
    case 0x23: return FirstDataDir();                        // common application data
    case 0x24: return std::string("/usr/share");             // the system's own directory
    case 0x25:                                               // system
    case 0x29: return std::string("/usr/lib");               // system (x86)
    case 0x26: return std::string("/opt");                   // program files
    case 0x27: return UserDir("XDG_PICTURES_DIR", Home());   // pictures
    case 0x28: return Home();                                // profile
    default: return std::nullopt;
  }
}

}  // namespace qelm
