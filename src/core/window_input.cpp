/*
 * Collects typed characters in a ring and mouse activity in atomic counters, for other code to
 * pick up later. Equal read and write indexes mean an empty ring, so one byte stays unused.
 */
#include "core/window_input.h"

#include "platform/text_encoding.h"

namespace qelm {

KeyCharRing& TypedChars() {
  static KeyCharRing ring{};
  return ring;
}

void PushTypedChar(uint8_t c) {
  KeyCharRing& r = TypedChars();
  const uint32_t w = r.write.load();
  r.bytes[w] = c;
  const uint32_t next = (w + 1) % kKeyRingBytes;
  r.write.store(next);
  // A full ring would look empty, so the oldest character is given up: writing at 511 with read at
  // 0 moves write to 0 and read to 1.
  if (next == r.read.load()) r.read.store((next + 1) % kKeyRingBytes);
}

void PushTypedText(const std::string& utf8) {
  for (char c : Utf8ToSjis(utf8)) PushTypedChar(static_cast<uint8_t>(c));
}

void EmptyTypedChars() { TypedChars().read.store(TypedChars().write.load()); }

bool PopTypedChar(uint8_t& c) {
  KeyCharRing& r = TypedChars();
  const uint32_t rd = r.read.load();
  if (rd == r.write.load()) return false;
  c = r.bytes[rd];
  r.read.store((rd + 1) % kKeyRingBytes);
  return true;
}

MouseState& Mouse() {
  static MouseState state{};
  return state;
}

void MouseButtonDown(int index, bool double_click) {
  MouseState& m = Mouse();
  if (double_click) m.double_clicks[index].fetch_add(1);
  m.clicks[index].fetch_add(1);
  m.buttons.fetch_or(1u << index);
}

void MouseButtonUp(int index) { Mouse().buttons.fetch_and(~(1u << index)); }
void MouseWheel(int32_t delta) { Mouse().wheel.fetch_add(delta); }
// Releases the buttons but keeps the click and wheel counts.
void ClearMouseButtons() { Mouse().buttons.store(0); }

}  // namespace qelm
