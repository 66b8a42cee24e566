// The numbers of the main window's messages. The private range starts at
// kWmUser; the few standard messages the host posts to itself keep their
// usual numbers.
#pragma once

#include <cstdint>

namespace qelm {

inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmUser = 0x0400;

inline constexpr uint32_t kWmRunProgram = kWmUser + 1;   // lParam: the path of the source to run
inline constexpr uint32_t kWmLogText = kWmUser + 2;      // to the debug output: one line
inline constexpr uint32_t kWmGraphNotify = kWmUser + 50; // media events are waiting
inline constexpr uint32_t kWmHostFirst = kWmUser + 100;  // gateway requests ...
inline constexpr uint32_t kWmHostFullScreen = kWmUser + 190;
inline constexpr uint32_t kWmHostInfo = kWmUser + 200;   // ... up to here

// Menu commands acted on by the main window.
inline constexpr uint32_t kIdmExit = 40001;
inline constexpr uint32_t kIdmRestart = 40002;
inline constexpr uint32_t kIdmWindow = 40003;
inline constexpr uint32_t kIdmFullScreen = 40004;

// A window procedure: what the main window does with one message.
using WindowProc = uint32_t (*)(uint32_t message, uint32_t wparam, uint32_t lparam);

}  // namespace qelm
