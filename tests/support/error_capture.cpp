/*
 * Diverts error messages into a list that tests can drain, keeping both the raw bytes and a UTF-8
 * copy. The previous switch, threshold and sink are put back on destruction, so nested captures
 * must end in reverse order.
 */
#include "error_capture.h"

#include "platform/text_encoding.h"

namespace qelm::test {

ErrorCapture::ErrorCapture(unsigned threshold) : old_on_(ErrorReportingOn()), old_level_(SetErrorLevel(threshold)) {
  SetErrorReporting(true);
  old_sink_ = SetErrorSink([this](unsigned level, const std::string& sjis) {
    std::lock_guard<std::mutex> guard(lock_);
    errors_.push_back({level, SjisToUtf8(sjis), sjis});
  });
}

ErrorCapture::~ErrorCapture() {
  SetErrorSink(old_sink_);
  SetErrorReporting(old_on_);
  SetErrorLevel(old_level_);
}

std::vector<CapturedError> ErrorCapture::Take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<CapturedError> out;
  // Swapping under the lock empties the list in one step, so no message is returned twice.
  out.swap(errors_);
  return out;
}

std::vector<std::string> ErrorCapture::Texts() {
  std::vector<std::string> out;
  for (auto& e : Take()) out.push_back(e.text);
  return out;
}

}  // namespace qelm::test
