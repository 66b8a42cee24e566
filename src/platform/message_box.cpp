/*
 * Shows a message through the first route that works: an installed handler, an SDL message box, or
 * a line on standard error. An SDL box that fails falls through to standard error as well, so the
 * text still comes out somewhere. The handler pointer is the one piece of shared state; it is
 * atomic, so one thread may change it while another shows a box.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qelm {

namespace {
std::atomic<MessageBoxHandler> g_handler{nullptr};

Uint32 SdlFlags(MessageBoxKind kind) {
  switch (kind) {
    case MessageBoxKind::kError: return SDL_MESSAGEBOX_ERROR;
    case MessageBoxKind::kWarning: return SDL_MESSAGEBOX_WARNING;
    case MessageBoxKind::kInformation: break;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

// The button id is the answer's enum value, so the id SDL reports can be cast straight back. Enter
// picks the first button and Escape the last; a lone OK takes both keys, and the "No" of three
// buttons takes neither.
std::vector<SDL_MessageBoxButtonData> ButtonsOf(MessageBoxButtons buttons) {
  auto b = [](MessageBoxAnswer a, const char* text, Uint32 flags = 0) {
    return SDL_MessageBoxButtonData{flags, static_cast<int>(a), text};
  };
  const Uint32 enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, esc = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  switch (buttons) {
    case MessageBoxButtons::kOk: return {b(MessageBoxAnswer::kOk, "OK", enter | esc)};
    case MessageBoxButtons::kRetryCancel:
      return {b(MessageBoxAnswer::kRetry, "Retry", enter), b(MessageBoxAnswer::kCancel, "Cancel", esc)};
    case MessageBoxButtons::kYesNo:
      return {b(MessageBoxAnswer::kYes, "Yes", enter), b(MessageBoxAnswer::kNo, "No", esc)};
    case MessageBoxButtons::kOkCancel:
      return {b(MessageBoxAnswer::kOk, "OK", enter), b(MessageBoxAnswer::kCancel, "Cancel", esc)};
    case MessageBoxButtons::kYesNoCancel:
      return {b(MessageBoxAnswer::kYes, "Yes", enter), b(MessageBoxAnswer::kNo, "No"),
              b(MessageBoxAnswer::kCancel, "Cancel", esc)};
  }
  return {};
}
}  // namespace

bool HaveDisplay() {
  // SDL names no driver until its video is started. Before that the environment has to tell which
  // driver would be used and whether there is a display server to reach.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver) return std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted && (std::strcmp(wanted, "dummy") == 0 || std::strcmp(wanted, "offscreen") == 0)) return false;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = handler; }

MessageBoxAnswer AskMessageBox(const std::string& caption, const std::string& text, MessageBoxButtons buttons,
                               MessageBoxAnswer headless_answer) {
  // Loading into a local makes the test and the call use the same pointer, even if the handler is
  // cleared in between.
  if (MessageBoxHandler h = g_handler.load()) return h(caption, text, MessageBoxKind::kInformation, buttons);
  if (HaveDisplay()) {
    std::vector<SDL_MessageBoxButtonData> data = ButtonsOf(buttons);
    SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, nullptr, caption.c_str(), text.c_str(),
                           static_cast<int>(data.size()), data.data(), nullptr};
    // Stays negative when SDL reports no button; the question is then answered as if there were no
    // display.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) == 0 && pressed >= 0) return static_cast<MessageBoxAnswer>(pressed);
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return headless_answer;
}

void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxKind kind) {
  if (MessageBoxHandler h = g_handler.load()) {
    h(caption, text, kind, MessageBoxButtons::kOk);
    return;
  }
  if (HaveDisplay() &&
      SDL_ShowSimpleMessageBox(SdlFlags(kind), caption.c_str(), text.c_str(), nullptr) == 0)
    return;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace qelm
