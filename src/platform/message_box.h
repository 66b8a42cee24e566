// Message boxes: an SDL message box when a display is there, one UTF-8 line
// on standard error otherwise. Texts are UTF-8.
#pragma once

#include <string>

namespace qelm {

enum class MessageBoxKind { kError, kInformation, kWarning };

// Buttons of a question box and the answer given.
enum class MessageBoxButtons { kOk, kRetryCancel, kYesNo, kOkCancel, kYesNoCancel };
enum class MessageBoxAnswer { kOk, kCancel, kRetry, kYes, kNo };

// Shows an OK box and waits for it to be closed.
void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxKind kind);

// Shows a box with the given buttons and returns the answer. Without a
// display the text goes to standard error and `headless_answer` is returned.
MessageBoxAnswer AskMessageBox(const std::string& caption, const std::string& text, MessageBoxButtons buttons,
                               MessageBoxAnswer headless_answer);

// True when SDL's video has a real display to show windows on.
bool HaveDisplay();

// Lets the window layer take over showing boxes (it runs them on the window
// thread). Passing nullptr restores the direct form.
using MessageBoxHandler = MessageBoxAnswer (*)(const std::string& caption, const std::string& text,
                                               MessageBoxKind kind, MessageBoxButtons buttons);
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace qelm
