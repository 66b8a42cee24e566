/*
 * Filters error messages by a switch and a threshold, formats the accepted ones and hands them to
 * the installed sink, or to a message box when there is none. The two filter values are atomics,
 * read without a lock, while the sink is guarded by a mutex.
 */
#include "core/error_box.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {
std::atomic<bool> g_reporting{false};
std::atomic<unsigned> g_threshold{1};

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}
ErrorSink& Sink() {
  static ErrorSink sink;
  return sink;
}

void ShowDefault(const std::string& sjis_text) {
  ShowMessageBox(kErrorCaption, SjisToUtf8(sjis_text), MessageBoxKind::kError);
}
}  // namespace

void SetErrorReporting(bool on) { g_reporting = on; }
bool ErrorReportingOn() { return g_reporting; }
unsigned SetErrorLevel(unsigned level) { return g_threshold.exchange(level); }
unsigned ErrorLevel() { return g_threshold; }

ErrorSink SetErrorSink(ErrorSink sink) {
  std::lock_guard<std::mutex> guard(SinkLock());
  ErrorSink old = std::move(Sink());
  // Storing an empty sink brings the default message box back.
  Sink() = std::move(sink);
  return old;
}

void ErrorBox(unsigned level, const char* format, ...) {
  if (!g_reporting || level > g_threshold) return;
  char text[256];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(text, sizeof text, SjisLiteral(format), args);
#pragma GCC diagnostic pop
  va_end(args);
  // The sink is copied under the lock and called after its release, so it may itself call ErrorBox
  // or SetErrorSink without deadlocking.
  ErrorSink sink;
  {
    std::lock_guard<std::mutex> guard(SinkLock());
    sink = Sink();
  }
  if (sink)
    sink(level, text);
  else
    ShowDefault(text);
}

}  // namespace qelm
