// Captures the messages ErrorBox shows, as UTF-8, while it is alive.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/error_box.h"

namespace qelm::test {

struct CapturedError {
  unsigned level;
  std::string text;  // UTF-8
  std::string sjis;  // the bytes as formatted
};

class ErrorCapture {
 public:
  // Turns reporting on with the given threshold for the capture's lifetime.
  explicit ErrorCapture(unsigned threshold = 2);
  ~ErrorCapture();
  std::vector<CapturedError> Take();
  std::vector<std::string> Texts();  // UTF-8 texts, and clears

 private:
  std::mutex lock_;
  std::vector<CapturedError> errors_;
  ErrorSink old_sink_;
  bool old_on_;
  unsigned old_level_;
};

}  // namespace qelm::test
