// The "Debug Output" window: the lines scripts write with log_out. It
// exists only in debug mode; without a display its lines go to standard
// error, one UTF-8 line each.
#pragma once

#include <string>
#include <vector>

namespace qelm {

// Creates the (hidden) window; lines can be added from then on.
void CreateDebugOutput();
void DestroyDebugOutput();
bool DebugOutputExists();

// Appends one Shift-JIS line (on the window thread; other threads go through
// the request queue). Returns false without a debug window.
bool AppendDebugLine(const std::string& sjis);
// Empties the list as the clear button does.
bool ClearDebugLines();
void ToggleDebugOutput();  // F8
void HideDebugOutput();
bool DebugOutputShown();

// The lines in the list (Shift-JIS) and the widest one's width in pixels.
std::vector<std::string> DebugLines();
int DebugWidestLine();

// Called with every appended line (tests read the log this way).
using DebugLineObserver = void (*)(const std::string& sjis);
void SetDebugLineObserver(DebugLineObserver observer);

}  // namespace qelm
