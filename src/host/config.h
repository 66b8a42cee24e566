// The configuration of the process: the paths fixed at start and the values
// of section "General" of the configuration file beside the executable.
#pragma once

#include <cstdint>
#include <string>

namespace qelm {

struct HostConfig {
  int32_t debug_mode = 0;       // "DebugMode"
  int32_t error = 0;            // "Error"
  std::string title;            // "Title", Shift-JIS, at most 255 bytes
  int32_t menu = 0;             // "Menu"
  int32_t auto_hide_menu = 1;   // "AutoHideMenu"
  int32_t resize = 0;           // "Resize"
  int32_t width = 640;          // "Width"
  int32_t height = 480;         // "Height"
  int32_t depth = 24;           // "Depth"
  int32_t mmx = 1;              // "MMX" (0 when the processor has no MMX)
  int32_t draw = 0;             // "Draw"
  int32_t sound = 0;            // "Sound"
  int32_t music = 0;            // "Music"
  int32_t input = 0;            // "Input"
  int32_t pause = 1;            // "Pause"
  int32_t multiple_running = 0; // "MultipleRunning"
  int32_t net = 0;              // "Net"
  uint32_t program_size = 0;    // "ProgramSize", KB held in bytes
  uint32_t stack_size = 64 * 1024;   // "StackSize", KB held in bytes
  uint32_t heap_size = 512 * 1024;   // "HeapSize", KB held in bytes
  int32_t cd = 0;               // "CD"
  std::string cd_rom;           // "CD-ROM", the title disc's volume label
  std::string cd_dir;           // "CD-DIR", ends in "\" or "/" when not empty
  int32_t full_screen = -1;     // "FullScreen"
  std::string execute;          // "Execute", at most 259 bytes
};

struct HostPaths {
  std::string executable;       // full path of the executable
  std::string exe_dir;          // its directory, with a trailing "/"
  std::string exe_name;         // file name without extension
  std::string config_file;      // exe_dir + exe_name + ".cfg"
  std::string disc_root;        // mount point of the title disc, or empty
};

HostConfig& Config();
HostPaths& Paths();

// Fills Config() from the configuration file (missing keys take their
// defaults) and sets the error-box switch and threshold from "Error".
int ReadConfig(const std::string& config_path);

// The values the runtime cannot start with: "StackSize" (KB) outside
// 1..kMaxAreaKb, "ProgramSize" (KB) outside 0..kMaxAreaKb, "Width" or
// "Height" outside 1..kMaxScreenSide. Reports the first one found through the
// error box, shown whatever "Error" says, and returns false; true when every
// value is usable.
inline constexpr int32_t kMaxAreaKb = 1 << 20;      // 1 GiB, a quarter of script memory
inline constexpr int32_t kMaxScreenSide = 16384;    // the largest window side the window system takes
bool CheckConfig(const std::string& config_path);

// The default of "Execute": "<name>\<name>.c".
std::string DefaultExecute(const std::string& exe_name);

// Fills Paths() from the running executable's path.
void InitPaths(const std::string& executable);

}  // namespace qelm
