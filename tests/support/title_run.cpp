/*
 * Drives the host inside the test process. The constructor chooses the SDL drivers and writes the
 * configuration, and Start must succeed before the run methods do any work. RunUntil alternates
 * short turns of the message loop with the caller's condition, and a posted quit ends it early.
 * The destructor closes the title before it stops the video.
 */
#include "support/title_run.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/host_messages.h"
#include "host/debug_output.h"
#include "host/main_window.h"
#include "host/startup.h"
#include "platform/sdl_window.h"
#include "platform/text_encoding.h"

namespace qelm::test {

namespace {
// The video driver the environment named before any run changed it.
const bool g_display_available = [] {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string(driver) == "dummy" || std::string(driver) == "offscreen")) return false;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}();
}  // namespace

bool TitleRun::DisplayAvailable() { return g_display_available; }

TitleRun::TitleRun(const std::string& config, bool on_display) {
  if (on_display)
    unsetenv("SDL_VIDEODRIVER");
  else
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The last argument 0 keeps an audio driver that the environment already names.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char cwd[PATH_MAX] = {};
  if (getcwd(cwd, sizeof cwd)) old_dir_ = cwd;
  std::string text = "[General]\n" + config;
  for (const char* key : {"MultipleRunning=1", "DebugMode=1", "Error=2"}) {
    // The search text keeps the equals sign: "Error=2" is looked up as "Error=", so a config with
    // "Error=0" keeps its value and no default is added.
    const std::string name = std::string(key).substr(0, std::string(key).find('=') + 1);
    if (config.find(name) == std::string::npos) text += std::string(key) + "\n";
  }
  dir_.Write("qelm.cfg", text);
}

TitleRun::~TitleRun() {
  Close();
  StopVideo();  // the next run starts the video driver it asks for
  if (!old_dir_.empty() && chdir(old_dir_.c_str()) != 0) {
  }
}

void TitleRun::WriteProgram(const std::string& source) {
  Write("qelm/qelm.h", ReadFileBytes(QELM_SOURCE_DIR "/include/qelm.h"));
  Write("qelm/qelm.c", source);
}

bool TitleRun::Start() {
  started_ = StartHost(dir_.File("qelm.run")) != 0;
  return started_;
}

bool TitleRun::RunFor(int ms) {
  // This condition is never true, so a true result comes from the posted quit alone.
  return RunUntil([] { return false; }, ms);
}

bool TitleRun::RunUntil(const std::function<bool()>& done, int ms) {
  if (!started_) return false;
  // A limit of 25 allows three turns, at 0, 10 and 20, so the limit is in effect rounded up to
  // tens.
  for (int waited = 0; waited < ms && !QuitPosted(); waited += 10) {
    RunMessageLoop(10);
    if (done()) return true;
  }
  return QuitPosted() || done();
}

void TitleRun::Close() {
  // Returning early makes a second call harmless, which matters because the destructor calls Close
  // again after a test has done so.
  if (!started_ || QuitPosted()) return;
  MainWndProc(kWmClose, 0, 0);
}

bool TitleRun::Closed() const { return QuitPosted(); }

std::vector<std::string> TitleRun::Log() const {
  std::vector<std::string> out;
  for (const std::string& line : DebugLines()) out.push_back(SjisToUtf8(line));
  return out;
}

}  // namespace qelm::test
