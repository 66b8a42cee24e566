// What the main window records of the keyboard and the mouse for the input
// builtins: the ring of typed characters and the mouse state. Both are
// written on the window thread and read by script threads without a lock:
// each index and counter is written whole, and a character is stored before
// the write index moves past it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qelm {

inline constexpr uint32_t kKeyRingBytes = 512;

// KeyCharRing: 512 bytes, at most 511 characters; when full the oldest is
// dropped.
struct KeyCharRing {
  uint8_t bytes[kKeyRingBytes];
  std::atomic<uint32_t> write;
  std::atomic<uint32_t> read;
};
KeyCharRing& TypedChars();
void PushTypedChar(uint8_t c);
// Typed UTF-8 text: converted to Shift-JIS and stored byte by byte.
void PushTypedText(const std::string& utf8);
// Empties the ring / takes its oldest character (false when it is empty).
void EmptyTypedChars();
bool PopTypedChar(uint8_t& c);

// MouseState: button bits (1 left, 2 right, 4 middle), click and
// double-click counters per button (0 left, 1 right, 2 middle) and the sum
// of wheel movements (120 per notch).
struct MouseState {
  std::atomic<uint32_t> buttons;
  std::atomic<uint32_t> clicks[3];
  std::atomic<uint32_t> double_clicks[3];
  std::atomic<int32_t> wheel;
};
MouseState& Mouse();
void MouseButtonDown(int index, bool double_click);  // index 0 left, 1 right, 2 middle
void MouseButtonUp(int index);
void MouseWheel(int32_t delta);
void ClearMouseButtons();

}  // namespace qelm
