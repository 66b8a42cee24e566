/*
 * Keeps the log in one mutex-guarded list, in Shift-JIS for readers and in UTF-8 for drawing.
 * AppendDebugLine and ClearDebugLines carry their work to the window thread, wait for it and
 * redraw the window there, while DebugLines and DebugWidestLine read under the lock from whichever
 * thread calls them. Appending, clearing and toggling do nothing unless CreateDebugOutput has set
 * the exists flag.
 */
#include "host/debug_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/window_requests.h"
#include "platform/message_box.h"
#include "platform/sdl_window.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {
struct DebugList {
  std::mutex lock;                 // the list is read by tests on other threads
  std::vector<std::string> sjis;   // one entry per line
  std::vector<std::string> utf8;   // the same, as shown
  int widest = 0;
  int extent = 0;                  // horizontal extent of the list: widest + 5
};
DebugList& List() {
  static DebugList list;
  return list;
}
std::atomic<bool> g_exists{false};
std::atomic<DebugLineObserver> g_observer{nullptr};

void Redraw() {
  std::vector<std::string> lines;
  {
    // The lines are copied under the lock and drawn after its release, so readers on other threads
    // do not wait for the drawing.
    std::lock_guard<std::mutex> guard(List().lock);
    lines = List().utf8;
  }
  DrawDebugWindow(lines);
}

void AppendOnWindowThread(const std::string& sjis) {
  const std::string utf8 = SjisToUtf8(sjis);
  if (!HaveDisplay()) std::fprintf(stderr, "%s\n", utf8.c_str());
  const int width = DebugTextWidth(utf8);
  {
    DebugList& l = List();
    std::lock_guard<std::mutex> guard(l.lock);
    // The width only grows until the list is cleared: a line of 120 pixels gives an extent of 125,
    // and a later one of 80 changes neither.
    if (width > l.widest) {
      l.widest = width;
      l.extent = width + 5;
    }
    l.sjis.push_back(sjis);
    l.utf8.push_back(utf8);
  }
  // Called with the lock released, since an observer that reads DebugLines would otherwise block
  // on the same mutex.
  if (auto observe = g_observer.load()) observe(sjis);
  Redraw();
}
}  // namespace

void CreateDebugOutput() {
  {
    DebugList& l = List();
    std::lock_guard<std::mutex> guard(l.lock);
    l.sjis.clear();
    l.utf8.clear();
    l.widest = l.extent = 0;
  }
  if (HaveDisplay()) OpenDebugWindow();
  g_exists = true;
}

void DestroyDebugOutput() {
  // Cleared before the window closes, so later appends are refused; the lines stay readable until
  // the next CreateDebugOutput.
  g_exists = false;
  CloseDebugWindow();
}

bool DebugOutputExists() { return g_exists; }

bool AppendDebugLine(const std::string& sjis) {
  if (!g_exists) return false;
  CallOnWindowThread([&] {
    AppendOnWindowThread(sjis);
    return 1u;
  });
  return true;
}

bool ClearDebugLines() {
  if (!g_exists) return false;
  CallOnWindowThread([] {
    {
      DebugList& l = List();
      std::lock_guard<std::mutex> guard(l.lock);
      l.sjis.clear();
      l.utf8.clear();
      l.widest = l.extent = 0;
    }
    Redraw();
    return 1u;
  });
  return true;
}

void ToggleDebugOutput() {
  if (!g_exists) return;
  ShowDebugWindow(!DebugWindowShown());
  Redraw();
}

void HideDebugOutput() { ShowDebugWindow(false); }
bool DebugOutputShown() { return DebugWindowShown(); }

std::vector<std::string> DebugLines() {
  std::lock_guard<std::mutex> guard(List().lock);
  return List().sjis;
}

int DebugWidestLine() {
  std::lock_guard<std::mutex> guard(List().lock);
  return List().widest;
}

void SetDebugLineObserver(DebugLineObserver observer) { g_observer = observer; }

}  // namespace qelm
