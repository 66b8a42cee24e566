// libFuzzer target of font descriptors: the input is a 44-byte descriptor
// (face name, height, escapement, flags), a colour byte and Shift-JIS text
// (up to its first zero byte).
// The descriptor is set from script memory, its face made and the text
// drawn into a small plane.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "graphics/fonts.h"
#include "graphics/text_draw.h"
#include "vm/script_memory.h"

namespace {

// Bounds on the work of one input: heights beyond this (eight times more for
// anti-aliased faces) and longer texts only make the font library render
// huge glyphs slowly.
constexpr int32_t kMaxHeight = 160;
constexpr size_t kMaxText = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::fuzz::SetupGraphics();
  if (size < qelm::kFontDescBytes + 1) return 0;
  qelm::FontDesc desc;
  std::memcpy(&desc, data, sizeof desc);
  if (desc.height > kMaxHeight || desc.height < -kMaxHeight) return 0;
  const uint8_t colour = data[sizeof desc];
  // Scripts pass zero-terminated strings.
  std::string text(reinterpret_cast<const char*>(data) + sizeof desc + 1, size - sizeof desc - 1);
  text = text.substr(0, std::min(text.find('\0'), kMaxText));
  qelm::ScriptMemory& mem = qelm::Mem();
  const qelm::ScriptAddr block = mem.Allocate(sizeof desc, false);
  if (!block) return 0;
  mem.WriteRaw(block, &desc, sizeof desc);
  const int32_t slot = colour & 31;
  if (qelm::SetFontDesc(slot, block) && qelm::RealizeFont(slot)) {
    static qelm::PlaneRef planes[2] = {qelm::NewPlane(48, 24, 8), qelm::NewPlane(48, 24, 32)};
    qelm::Plane* plane = planes[colour >> 7].get();
    const uint32_t bits = (colour & 0x20 ? qelm::kTextOpaqueBit : 0) | (colour & 0x40 ? qelm::kTextAlphaBit : 0);
    qelm::DrawPlaneText(plane, static_cast<int8_t>(data[0]) / 8, -4, text, slot, bits | 0x0107);
  }
  mem.Free(block);
  return 0;
}
