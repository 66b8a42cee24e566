// Runs a title in-process: a temporary folder with qelm.cfg and the title's
// files beside a (nonexistent) executable "qelm.run", the host started on it
// with SDL's dummy video driver, the window thread's loop run until the
// title closes or a time limit passes, and what the run produced.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/error_capture.h"
#include "support/temp_dir.h"

namespace qelm::test {

class TitleRun {
 public:
  // `config` is added to section "General" before the harness's own keys
  // (MultipleRunning=1, DebugMode=1, Error=2), so it can override them.
  // Runs use SDL's dummy video driver unless `on_display` asks for the
  // display that the environment names.
  explicit TitleRun(const std::string& config = "", bool on_display = false);
  ~TitleRun();  // closes the title if it still runs, restores the directory

  // Whether the environment the tests started in offers a display (and did
  // not ask for the dummy driver).
  static bool DisplayAvailable();

  TempDir& Dir() { return dir_; }
  void Write(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
  // Writes the title's main program qelm/qelm.c and the script header beside it.
  void WriteProgram(const std::string& source);

  // Starts the host; false when it gave up.
  bool Start();
  // Runs the loop until the title closes (true) or ms pass (false).
  bool RunFor(int ms);
  // Runs the loop until `done` holds (true), the title closes or ms pass.
  bool RunUntil(const std::function<bool()>& done, int ms);
  // Closes the title as its window frame does.
  void Close();
  bool Closed() const;

  std::vector<std::string> Log() const;          // debug output lines, UTF-8
  std::vector<CapturedError> Errors() { return errors_.Take(); }

 private:
  TempDir dir_;
  ErrorCapture errors_;
  std::string old_dir_;
  bool started_ = false;
};

}  // namespace qelm::test
