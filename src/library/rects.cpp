// Rectangle arithmetic on script records {left, top, right, bottom}. Sums
// wrap in 32 bits as the original's integer arithmetic did.
#include <algorithm>

#include "library/general_families.h"

namespace qelm {

namespace {

// Load and Store copy this struct as raw bytes, so the field order and 32-bit widths must match
// the script record. Right and bottom are exclusive, and an inverted rectangle counts as empty,
// like one of zero width.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// Goes through unsigned because signed overflow is undefined in C++: 2147483647 + 1 gives
// -2147483648 here.
int32_t Add(int32_t x, int32_t y) { return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y)); }
int32_t Sub(int32_t x, int32_t y) { return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y)); }

bool Load(ScriptAddr addr, Rect& r) { return addr && Mem().ReadRaw(addr, &r, sizeof r); }
bool Store(ScriptAddr addr, const Rect& r) { return addr && Mem().WriteRaw(addr, &r, sizeof r); }

uint32_t RcEmpty(const BuiltinArgs& a) { return Store(a.U(0), Rect{}) ? 1 : 0; }

uint32_t RcSet(const BuiltinArgs& a) { return Store(a.U(0), Rect{a.I(1), a.I(2), a.I(3), a.I(4)}) ? 1 : 0; }

uint32_t RcSetWh(const BuiltinArgs& a) {
  return Store(a.U(0), Rect{a.I(1), a.I(2), Add(a.I(1), a.I(3)), Add(a.I(2), a.I(4))}) ? 1 : 0;
}

uint32_t RcCopy(const BuiltinArgs& a) {
  Rect r;
  // The source is read whole before the destination is written, so overlapping records copy
  // correctly.
  return Load(a.U(1), r) && Store(a.U(0), r) ? 1 : 0;
}

// rc_move shifts the rectangle by (dx, dy); rc_inflate pushes its left and
// top edges back by (dx, dy) and its right and bottom edges out.
template <bool kInflate>
uint32_t Adjust(const BuiltinArgs& a) {
  Rect r;
  if (!Load(a.U(0), r)) return 0;
  const int32_t dx = a.I(1), dy = a.I(2);
  // With dx = dy = 5, {10, 10, 20, 20} moves to {15, 15, 25, 25} but inflates to {5, 5, 25, 25}.
  // Negative distances shrink when inflating, possibly to an empty rectangle, which is stored as
  // it comes.
  const int32_t left = kInflate ? Sub(r.left, dx) : Add(r.left, dx);
  const int32_t top = kInflate ? Sub(r.top, dy) : Add(r.top, dy);
  return Store(a.U(0), Rect{left, top, Add(r.right, dx), Add(r.bottom, dy)}) ? 1 : 0;
}

uint32_t RcIntersect(const BuiltinArgs& a) {
  Rect x, y;
  // The destination is checked before anything is written, and the inputs are local copies, so it
  // may be the same record as either input.
  if (!Load(a.U(1), x) || !Load(a.U(2), y) || !Mem().Valid(a.U(0), sizeof(Rect))) return 0;
  Rect r{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right), std::min(x.bottom, y.bottom)};
  // Rectangles that only touch have no overlap: {0, 0, 10, 10} and {10, 0, 20, 10} give left =
  // right = 10, stored as all zeros.
  if (x.Empty() || y.Empty() || r.Empty()) r = Rect{};
  Store(a.U(0), r);
  return r.Empty() ? 0 : 1;
}

uint32_t RcUnion(const BuiltinArgs& a) {
  Rect x, y;
  if (!Load(a.U(1), x) || !Load(a.U(2), y) || !Mem().Valid(a.U(0), sizeof(Rect))) return 0;
  Rect r;
  // An empty operand is left out, or its corners would stretch the result: {0, 0, 0, 0} with {50,
  // 50, 60, 60} gives the second unchanged, not {0, 0, 60, 60}.
  if (x.Empty()) r = y.Empty() ? Rect{} : y;
  else if (y.Empty()) r = x;
  else r = {std::min(x.left, y.left), std::min(x.top, y.top), std::max(x.right, y.right), std::max(x.bottom, y.bottom)};
  Store(a.U(0), r);
  return r.Empty() ? 0 : 1;
}

uint32_t RcIn(const BuiltinArgs& a) {
  Rect r;
  if (!Load(a.U(0), r)) return 0;
  const int32_t x = a.I(1), y = a.I(2);
  return (r.left <= x && x < r.right && r.top <= y && y < r.bottom) ? 1 : 0;
}

// A rectangle that cannot be read counts as empty.
uint32_t RcCheck(const BuiltinArgs& a) {
  Rect r;
  return !Load(a.U(0), r) || r.Empty() ? 1 : 0;
}

}  // namespace

void InstallRectBuiltins() {
  SetHandlersByName({{"rc_empty", RcEmpty},
                     {"rc_set", RcSet},
                     {"rc_setwh", RcSetWh},
                     {"rc_copy", RcCopy},
                     {"rc_move", Adjust<false>},
                     {"rc_intersect", RcIntersect},
                     {"rc_union", RcUnion},
                     {"rc_inflate", Adjust<true>},
                     {"rc_in", RcIn},
                     {"rc_check", RcCheck}});
}

}  // namespace qelm
