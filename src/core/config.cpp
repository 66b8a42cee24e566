/*
 * Keeps the process-wide settings and paths and fills them from the executable's path and its
 * configuration file. InitPaths derives the file's path, which callers can then hand to ReadConfig
 * and CheckConfig. ReadConfig loads the "General" keys into Config() and sets up error reporting
 * from them. CheckConfig takes its own snapshot of the file and tests a few limits without
 * touching Config().
 */
#include "core/config.h"

#include "core/error_box.h"
#include "platform/cpu_info.h"
#include "platform/ini_file.h"

namespace qelm {

HostConfig& Config() {
  static HostConfig config;
  return config;
}

HostPaths& Paths() {
  static HostPaths paths;
  return paths;
}

std::string DefaultExecute(const std::string& exe_name) { return exe_name + "\\" + exe_name + ".c"; }

void InitPaths(const std::string& executable) {
  HostPaths& p = Paths();
  p.executable = executable;
  // "/opt/zeb/game.bin" gives the directory "/opt/zeb/", the name "game" and the file
  // "/opt/zeb/game.cfg". Without a slash the directory is "./".
  const size_t slash = executable.find_last_of('/');
  p.exe_dir = slash == std::string::npos ? "./" : executable.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? executable : executable.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  // A dot in first place is part of the name, so ".game" is kept whole instead of becoming empty.
  p.exe_name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  p.config_file = p.exe_dir + p.exe_name + ".cfg";
}

int ReadConfig(const std::string& path) {
  HostConfig& c = Config();
  const IniSnapshot file(path);  // read once for all the keys
  auto geti = [&](const char* key, int32_t fallback) { return file.ReadInt("General", key, fallback); };
  auto gets = [&](const char* key, size_t max_chars) { return file.ReadString("General", key, "", max_chars); };
  // Sizes are given in KB and held in bytes.
  auto kb = [&](const char* key, int32_t fallback) { return static_cast<uint32_t>(geti(key, fallback)) * 1024u; };

  c.debug_mode = geti("DebugMode", 0);
  c.error = geti("Error", 0);
  c.title = gets("Title", 255);
  c.menu = geti("Menu", 0);
  c.auto_hide_menu = geti("AutoHideMenu", 1);
  // Also loads Draw. Hiding the menu automatically needs both Draw and Menu, so Menu must have
  // been read by now.
  if (!(c.draw = geti("Draw", 0)) || !c.menu) c.auto_hide_menu = 0;
  c.resize = geti("Resize", 0);
  c.width = geti("Width", 640);
  c.height = geti("Height", 480);
  c.depth = geti("Depth", 24);
  // On a processor without MMX the key is ignored.
  c.mmx = CpuHasMmx() ? geti("MMX", 1) : 0;
  c.sound = geti("Sound", 0);
  c.music = geti("Music", 0);
  c.input = geti("Input", 0);
  c.pause = geti("Pause", 1);
  c.multiple_running = geti("MultipleRunning", 0);
  c.net = geti("Net", 0);
  c.program_size = kb("ProgramSize", 0);
  c.stack_size = kb("StackSize", 64);
  c.heap_size = kb("HeapSize", 512);
  c.cd = geti("CD", 0);
  c.cd_rom = gets("CD-ROM", 255);
  c.cd_dir = gets("CD-DIR", 255);
  // An empty directory stays empty, since a lone separator would name the root.
  if (!c.cd_dir.empty() && c.cd_dir.back() != '\\' && c.cd_dir.back() != '/') c.cd_dir += '\\';
  c.full_screen = geti("FullScreen", -1);
  c.execute = gets("Execute", 259);

  // A positive Error is both the switch and the threshold: 2 shows messages of levels up to 2.
  // Zero or less turns reporting off and leaves the threshold as it was.
  SetErrorReporting(c.error > 0);
  if (c.error > 0) SetErrorLevel(static_cast<unsigned>(c.error));
  return 1;
}

namespace {

// Shown whatever "Error" says: the title cannot run with this value.
void ReportBadValue(const char* key, int32_t value) {
  // The switch and threshold are saved and put back, so this forced message does not alter what
  // later ones do.
  const bool was_on = ErrorReportingOn();
  const unsigned old_level = SetErrorLevel(1);
  SetErrorReporting(true);
  ErrorBox(1, "ReadConfig : %s の値 (%d) が正しくありません。", key, value);
  SetErrorReporting(was_on);
  SetErrorLevel(old_level);
}

}  // namespace

bool CheckConfig(const std::string& path) {
  // The fallbacks repeat those in ReadConfig and must stay equal to them, so that a missing key is
  // judged by the value that would be loaded. The area limits are in KB, as in the file.
  const struct {
    const char* key;
    int32_t fallback;
    int32_t low;
    int32_t high;
  } kChecks[] = {
      {"StackSize", 64, 1, kMaxAreaKb},
      {"ProgramSize", 0, 0, kMaxAreaKb},
      {"Width", 640, 1, kMaxScreenSide},
      {"Height", 480, 1, kMaxScreenSide},
  };
  const IniSnapshot file(path);
  for (const auto& check : kChecks) {
    const int32_t value = file.ReadInt("General", check.key, check.fallback);
    if (value >= check.low && value <= check.high) continue;
    ReportBadValue(check.key, value);
    // Stops at the first bad key, so at most one message appears per call.
    return false;
  }
  return true;
}

}  // namespace qelm
