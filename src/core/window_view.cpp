/*
 * Forwards each question about the main window, and each action on it, through one atomic pointer
 * to the host's table of functions. Each function loads the pointer once into a local, so its null
 * test and its call use the same table even if another thread replaces it in between.
 */
#include "core/window_view.h"

#include <atomic>

namespace qelm {

namespace {
std::atomic<const WindowView*> g_view{nullptr};
}  // namespace

void SetWindowView(const WindowView* view) { g_view = view; }

bool MainWindowExists() {
  const WindowView* v = g_view.load();
  return v && v->exists();
}

uint32_t MainWindowToken() {
  const WindowView* v = g_view.load();
  return v ? v->token() : 0;
}

void GetClientSize(int& width, int& height) {
  const WindowView* v = g_view.load();
  if (v) {
    v->client_size(width, height);
  } else {
    width = height = 0;
  }
}

int ClientAreaTop() {
  const WindowView* v = g_view.load();
  return v ? v->client_top() : 0;
}

int PresentationOffsetY() {
  const WindowView* v = g_view.load();
  return v ? v->offset_y() : 0;
}

void PaintMainWindow() {
  if (const WindowView* v = g_view.load()) v->paint();
}

int RequestFullScreen(int full) {
  const WindowView* v = g_view.load();
  return v ? v->set_full_screen(full) : 0;
}

}  // namespace qelm
