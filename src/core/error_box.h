// ErrorBox: the one error-reporting function. A message is shown only while
// reporting is on ("Error" above 0) and its level is at or below the
// threshold. The format is a UTF-8 literal of our own code (turned into
// Shift-JIS once); arguments are Shift-JIS texts and numbers. Text that may
// hold "%" is always passed as the argument of "%s", never as the format. The
// formatted message is held in 256 bytes, so at most 255 are shown.
#pragma once

#include <functional>
#include <string>

namespace qelm {

void ErrorBox(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reporting switch and threshold (the threshold is 1 until configured).
void SetErrorReporting(bool on);
bool ErrorReportingOn();
unsigned SetErrorLevel(unsigned level);  // returns the old threshold
unsigned ErrorLevel();

// Where shown messages go. The default sink shows a message box (on the
// window thread when the window exists) or writes a UTF-8 line to standard
// error when there is no display. Tests install their own sink to read the
// Shift-JIS text of each message that would be shown.
using ErrorSink = std::function<void(unsigned level, const std::string& sjis_text)>;
ErrorSink SetErrorSink(ErrorSink sink);  // returns the previous sink

// The caption of every error box.
inline constexpr const char* kErrorCaption = "ZEB ERROR : Error";

}  // namespace qelm
