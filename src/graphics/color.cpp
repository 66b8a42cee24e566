/*
 * Converts colours between palette indices, RGB, RGB555 and packed HSV, and matches RGB to
 * palettes by weighted squared distance on six-bit channels. BuildColorDistanceTables has to run
 * before NearestPaletteIndex or BuildInverseColorMap: with the tables still zero every distance is
 * 0 and the search returns entry 0. Script edits gather in ScriptPalette and reach ScreenPalette
 * only through ApplyScriptPalette. The writers of ScreenPalette here and CopyScreenPalette take
 * the same mutex, so a copy never catches a half-written palette.
 */
#include "graphics/color.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "graphics/pages.h"
#include "graphics/plane_table.h"

namespace qelm {

uint32_t ScreenPalette[256];
uint32_t ScriptPalette[256];

namespace {

int32_t color_mapping = 0;
std::mutex screen_palette_lock;
int32_t distance_tables[3][128];
// Squares of 30, 59 and 11 for red, green and blue. The largest sum, 63 x 63 x 4502 = 17868438,
// fits int32_t.
constexpr int32_t kDistanceWeights[3] = {900, 3481, 121};

struct Rgb6 {
  int32_t r, g, b;
};
Rgb6 To6(uint32_t word) {
  return {static_cast<int32_t>((word >> 18) & 63), static_cast<int32_t>((word >> 10) & 63),
          static_cast<int32_t>((word >> 2) & 63)};
}

constexpr int kCells = 32768;
inline int CellRed(int c) { return (c >> 10) & 31; }
inline int CellGreen(int c) { return (c >> 5) & 31; }
inline int CellBlue(int c) { return c & 31; }

// The FIFO of cells threaded through the cells themselves.
class CellQueue {
 public:
  CellQueue() : next_(kCells, -1), queued_(kCells, 0) {}
  bool Queued(int c) const { return queued_[static_cast<size_t>(c)] != 0; }
  bool Empty() const { return head_ < 0; }
  // A cell is in the queue at most once, because it has a single next_ link.
  void Push(int c) {
    if (Queued(c)) return;
    queued_[static_cast<size_t>(c)] = 1;
    next_[static_cast<size_t>(c)] = -1;
    if (tail_ < 0) head_ = c; else next_[static_cast<size_t>(tail_)] = c;
    tail_ = c;
  }
  // The queue must not be empty, since head_ is used as an index. Clearing the flag lets the cell
  // be queued again when it changes owner.
  int Pop() {
    int c = head_;
    head_ = next_[static_cast<size_t>(c)];
    if (head_ < 0) tail_ = -1;
    queued_[static_cast<size_t>(c)] = 0;
    return c;
  }

 private:
  std::vector<int> next_;
  std::vector<uint8_t> queued_;
  int head_ = -1, tail_ = -1;
};

// The neighbour of cell c by (dr, dg, db), or -1 outside the cube.
int Neighbour(int c, int dr, int dg, int db) {
  int r = CellRed(c) + dr, g = CellGreen(c) + dg, b = CellBlue(c) + db;
  // Each channel is checked before packing, as blue 31 + 1 would otherwise carry into green.
  if (r < 0 || r > 31 || g < 0 || g > 31 || b < 0 || b > 31) return -1;
  return r << 10 | g << 5 | b;
}

// Doubling a cell's 0..31 coordinate puts it on the six-bit scale: red 63 against cell red 31
// differs by 1 and costs 900.
int32_t CellDistance(const Rgb6& c, int cell) {
  return distance_tables[0][(c.r - 2 * CellRed(cell)) & 127] +
         distance_tables[1][(c.g - 2 * CellGreen(cell)) & 127] +
         distance_tables[2][(c.b - 2 * CellBlue(cell)) & 127];
}

}  // namespace

bool ColorMappingOn() { return color_mapping != 0; }
void SetColorMapping(int32_t value) { color_mapping = value; }
int32_t ColorMappingValue() { return color_mapping; }

uint32_t ColorToRgb(ColorValue c) {
  return (c & kPaletteColorBit) ? ScreenPalette[c & 255] & 0xFFFFFF : c & 0xFFFFFF;
}

uint32_t ColorToIndex(ColorValue c) {
  // Bit 24 is still set in this result; PixelValueOf masks it down to the index.
  if (c & kPaletteColorBit) return c;
  return NearestPaletteIndex(ScreenPalette, (c >> 16) & 255, (c >> 8) & 255, c & 255);
}

uint32_t PixelValueOf(ColorValue c, int32_t bpp) {
  switch (bpp) {
    case 8: return ColorToIndex(c) & 255;
    case 16: return RgbToRgb555(ColorToRgb(c));
    default: return ColorToRgb(c);
  }
}

void BuildColorDistanceTables() {
  for (int ch = 0; ch < 3; ++ch) {
    // The mask wraps negative differences to the top of the table, so -1 lands in slot 127. Slot
    // 64 is the one the loop leaves out.
    for (int k = -63; k <= 63; ++k) distance_tables[ch][k & 127] = kDistanceWeights[ch] * k * k;
    distance_tables[ch][64] = 0;
  }
}

const int32_t* ColorDistanceTable(int channel) { return distance_tables[channel]; }

uint32_t NearestPaletteIndex(const uint32_t* palette, uint32_t r, uint32_t g, uint32_t b) {
  int32_t r6 = static_cast<int32_t>(r >> 2), g6 = static_cast<int32_t>(g >> 2),
          b6 = static_cast<int32_t>(b >> 2);
  int32_t best = INT_MAX;
  uint32_t best_index = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    Rgb6 e = To6(palette[i]);
    // Green weighs most, so testing it first rejects entries soonest. The terms are never
    // negative, so a partial sum that reaches best can't win.
    int32_t d = distance_tables[1][(g6 - e.g) & 127];
    if (d >= best) continue;
    d += distance_tables[0][(r6 - e.r) & 127];
    if (d >= best) continue;
    d += distance_tables[2][(b6 - e.b) & 127];
    // The strict test gives ties to the lowest index.
    if (d < best) {
      if (d == 0) return i;
      best = d;
      best_index = i;
    }
  }
  return best_index;
}

int BuildInverseColorMap(uint8_t* map, const uint32_t* palette) {
  if (!map || !palette) return 0;
  Rgb6 colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = To6(palette[i]);
  // 0 means unclaimed during the flood, which is why entry 0 is never seeded.
  std::memset(map, 0, kCells);
  CellQueue queue;
  for (int i = 1; i < 256; ++i) {
    int key = (colors[i].r >> 1) << 10 | (colors[i].g >> 1) << 5 | (colors[i].b >> 1);
    // Nothing is popped while seeding, so a queued cell already has a seed and the lower index
    // keeps it.
    if (queue.Queued(key)) continue;
    map[key] = static_cast<uint8_t>(i);
    queue.Push(key);
  }
  static constexpr int kSteps[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0},
                                       {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  static constexpr int kSideSteps[4][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  uint64_t taken = 0;
  while (!queue.Empty()) {
    int cell = queue.Pop();
    ++taken;
    uint8_t owner = map[cell];
    for (const auto& s : kSteps) {
      int n = Neighbour(cell, s[0], s[1], s[2]);
      if (n < 0 || map[n] == owner) continue;
      // An owned cell changes hands only for a strictly nearer colour. Its distance can therefore
      // only fall, which makes the flood end.
      if (map[n] != 0 && CellDistance(colors[owner], n) >= CellDistance(colors[map[n]], n)) continue;
      map[n] = owner;
      queue.Push(n);
    }
    // Odd pops look one step down in blue, even pops one step up. Around that cell, if it has the
    // same owner, unclaimed red and green neighbours are taken without a distance test; a nearer
    // colour can still win them later.
    int side = Neighbour(cell, 0, 0, (taken & 1) ? -1 : 1);
    if (side < 0 || map[side] != owner) continue;
    for (const auto& s : kSideSteps) {
      int n = Neighbour(side, s[0], s[1], s[2]);
      if (n < 0 || map[n] != 0) continue;
      map[n] = owner;
      queue.Push(n);
    }
  }
  return 1;
}

// Packs hue 0..2047 from bit 16, saturation from bit 8 and value in the low byte. Pure green gives
// h = 512, hue 682 and the word 0x02AAFFFF.
uint32_t RgbToHsv(uint32_t rgb) {
  int32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  int32_t v = std::max({r, g, b});
  int32_t d = v - std::min({r, g, b});
  int32_t s = v == 0 ? 0 : d * 255 / v;
  int32_t hue = 0;
  // With v at most 255, any d above 0 gives s of at least 1, so this test also keeps d from
  // dividing by zero.
  if (s != 0) {
    int32_t rc = (v - r) * 255 / d, gc = (v - g) * 255 / d, bc = (v - b) * 255 / d;
    int32_t h = r == v ? bc - gc : g == v ? rc - bc + 512 : gc - rc + 1024;
    // Red is the maximum with blue above green: magenta gives -255, which wraps to 1281.
    if (h < 0) h += 1536;
    hue = h * 2048 / 1536;
  }
  return static_cast<uint32_t>(hue) << 16 | static_cast<uint32_t>(s) << 8 | static_cast<uint32_t>(v);
}

uint32_t HsvToRgb(uint32_t hsv) {
  uint32_t v = hsv & 255, s = (hsv >> 8) & 255;
  if (s == 0) return v << 16 | v << 8 | v;
  // Masking the hue keeps the sextant in 0..5. Hue 682 becomes 511, so sextant 1 with f = 255,
  // which at full saturation and value returns pure green.
  uint32_t h = ((hsv >> 16) & 2047) * 1536 / 2048;
  uint32_t sextant = h >> 8, f = h & 255;
  uint32_t p = (255 - s) * v / 255;
  uint32_t q = (255 - s * f / 255) * v / 255;
  uint32_t t = (255 - s * (255 - f) / 255) * v / 255;
  uint32_t r, g, b;
  switch (sextant) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  return r << 16 | g << 8 | b;
}

// Uses the low eight bits of i, scaling each field to 0..255: 37 has 1 in all three fields and
// gives 0x242455.
uint32_t ColorCubeEntry(uint32_t i) {
  return ((i >> 5) & 7) * 255 / 7 << 16 | ((i >> 2) & 7) * 255 / 7 << 8 | (i & 3) * 85;
}

void ResetPalettes() {
  std::lock_guard<std::mutex> guard(screen_palette_lock);
  for (uint32_t i = 0; i < 256; ++i) ScreenPalette[i] = ScriptPalette[i] = ColorCubeEntry(i);
}

int ApplyScriptPalette() {
  {
    std::lock_guard<std::mutex> guard(screen_palette_lock);
    for (int i = 0; i < 256; ++i) ScreenPalette[i] = ScriptPalette[i] & 0xFFFFFF;
  }
  // The lock is already released here, before the plane lookup and the repaint request.
  Plane* view = GetPlane(static_cast<uint32_t>(ViewPage.load()));
  if (view && view->bpp == 8) RequestRepaint();
  return 1;
}

// Returns the number of entries copied, or 0 when the arguments are refused. The screen doesn't
// change until ApplyScriptPalette runs.
int LoadScriptPalette(uint32_t plane, uint32_t first_script, uint32_t first_table, int32_t count) {
  Plane* p = GetPlane(plane);
  if (!p || p->bpp > 8 || first_table >= p->palette_size || first_script > 255 || count <= 0) {
    return 0;
  }
  // The checks above keep both subtractions from wrapping. A count of 300 from table entry 16 of
  // 256 to script entry 250 copies min(300, 240, 6) = 6.
  uint32_t n = std::min({static_cast<uint32_t>(count), p->palette_size - first_table,
                         256 - first_script});
  std::memcpy(ScriptPalette + first_script, p->Palette() + first_table, 4 * size_t{n});
  return static_cast<int>(n);
}

void CopyScreenPalette(uint32_t out[256]) {
  std::lock_guard<std::mutex> guard(screen_palette_lock);
  std::memcpy(out, ScreenPalette, sizeof(ScreenPalette));
}

}  // namespace qelm
