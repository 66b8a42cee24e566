// The builtins of sprites (sp_), hit records (hit_) and dirty rectangles
// (drt_).
#include "graphics/dirty_rects.h"
#include "graphics/graphics_families.h"
#include "graphics/hit_records.h"
#include "graphics/plane_table.h"
#include "graphics/sprites.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

// A record argument of a script address: 0 gives null (ok stays true); an
// unreadable address clears ok.
template <class T>
const T* RecordArg(ScriptAddr addr, T& storage, bool& ok) {
  // A non-null result points into the caller's storage, which must outlive its use. Since null can
  // mean either an absent record or a failed read, callers have to test ok before using it.
  ok = true;
  if (addr == 0) return nullptr;
  ok = Mem().ReadRaw(addr, &storage, sizeof storage);
  return ok ? &storage : nullptr;
}

// Negative results reach the script as their 32-bit pattern, so -1 becomes 0xFFFFFFFF.
uint32_t Result(int32_t v) { return static_cast<uint32_t>(v); }

// Only the low 16 bits of the argument count: 0x12345 is passed on as 0x2345.
uint32_t SpFlag(const BuiltinArgs& a) { return SetDefaultSpriteFlags(static_cast<uint16_t>(a.U(0))); }
uint32_t SpInit(const BuiltinArgs& a) { return Result(InitSprites(a.U(0))); }
uint32_t SpSetBg(const BuiltinArgs& a) { return Result(SetSpriteBackground(a.I(0))); }
uint32_t SpGetBg(const BuiltinArgs&) { return Result(GetSpriteBackground()); }
uint32_t SpRedraw(const BuiltinArgs& a) { return Result(RedrawSprites(a.U(0))); }

uint32_t SpSet(const BuiltinArgs& a) {
  PlaneRect rect;
  BlendParam blend;
  bool rect_ok, blend_ok;
  const PlaneRect* source = RecordArg(a.U(5), rect, rect_ok);
  const BlendParam* bp = RecordArg(a.U(6), blend, blend_ok);
  // An unreadable record yields the dummy sprite's address rather than 0, and no sprite is
  // requested. Each record has its own flag, so a good second read cannot hide a failed first one.
  if (!rect_ok || !blend_ok) return DummySpriteAddress();
  return NewSprite(a.U(0), a.U(1), a.I(2), a.I(3), a.U(4), source, bp);
}

uint32_t SpReset(const BuiltinArgs& a) { return Result(ResetSprite(a.U(0))); }
uint32_t SpLink(const BuiltinArgs& a) { return Result(SetChildSprite(a.U(0), a.U(1))); }

uint32_t SpDraw(const BuiltinArgs& a) {
  const ScriptAddr out = a.U(1);
  // Checked before drawing, so an unusable output address returns 0 without any sprite being
  // drawn. Address 0 is allowed and means the changed area is not wanted.
  if (out && !Mem().Span(out, sizeof(PlaneRect))) return 0;
  PlaneRect changed;
  if (!DrawSprites(a.U(0), out ? &changed : nullptr)) return 0;
  // Reached only after a successful draw; on failure the script's rectangle keeps its old
  // contents.
  if (out) Mem().WriteRaw(out, &changed, sizeof changed);
  return 1;
}

uint32_t SpBgOrg(const BuiltinArgs& a) { return Result(SetBackgroundOrigin(a.I(0), a.I(1))); }
uint32_t SpOrg(const BuiltinArgs& a) { return Result(SetLayerOrigin(a.U(0), a.I(1), a.I(2))); }
uint32_t SpSort(const BuiltinArgs& a) { return Result(SortSprites(a.U(0), a.U(1))); }

uint32_t SpRect(const BuiltinArgs& a) {
  const ScriptAddr out = a.U(1);
  PlaneRect rect;
  // Here address 0 is refused, unlike in SpDraw, because the rectangle is the whole purpose of the
  // call. The tests run left to right, so the sprite is queried only once the output is known to
  // be reachable.
  if (!out || !Mem().Span(out, sizeof rect) || !GetSpriteRect(a.U(0), rect)) return 0;
  return Mem().WriteRaw(out, &rect, sizeof rect) ? 1 : 0;
}

uint32_t HitInit(const BuiltinArgs& a) { return Result(ClearHitGroups(a.U(0))); }

uint32_t HitSet(const BuiltinArgs& a) {
  PlaneRect storage;
  bool ok;
  const PlaneRect* rect = RecordArg(a.U(3), storage, ok);
  // Address 0 keeps ok true and passes a null rectangle on to AddHitRecord; only an unreadable
  // address stops the call with 0.
  return ok ? AddHitRecord(a.U(0), a.I(1), a.U(2), rect, a.I(4)) : 0;
}

uint32_t HitReset(const BuiltinArgs& a) { return Result(RemoveHitRecord(a.U(0))); }
uint32_t HitCheck(const BuiltinArgs& a) { return CheckHitRecord(a.U(0)); }

uint32_t HitRect(const BuiltinArgs& a) {
  PlaneRect storage;
  bool ok;
  const PlaneRect* rect = RecordArg(a.U(0), storage, ok);
  // As in HitSet, a null rectangle is handed through, while a failed read answers 0 without a
  // search.
  return ok ? FindHitByRect(rect, a.U(1)) : 0;
}

uint32_t HitPoint(const BuiltinArgs& a) { return FindHitByPoint(a.I(0), a.I(1), a.U(2)); }

uint32_t DrtInit(const BuiltinArgs&) { return Result(DirtyRectReset()); }

uint32_t DrtSet(const BuiltinArgs& a) {
  PlaneRect storage;
  bool ok;
  const PlaneRect* rect = RecordArg(a.U(0), storage, ok);
  return ok ? Result(DirtyRectAdd(rect)) : 0;
}

uint32_t DrtCopy(const BuiltinArgs& a) {
  PlaneRect storage;
  bool ok;
  const PlaneRect* rect = RecordArg(a.U(4), storage, ok);
  if (!ok) return 0;
  // The plane numbers are resolved at this moment and may give null for an empty or out-of-range
  // entry, which is passed on as it is.
  return Result(DirtyRectCopy(GetPlane(a.U(0)), a.I(1), a.I(2), GetPlane(a.U(3)), rect));
}

}  // namespace

void InstallSpriteBuiltins() {
  const struct {
    const char* name;
    BuiltinHandler handler;
  } table[] = {
      {"sp_flag", SpFlag},     {"sp_init", SpInit},     {"sp_setbg", SpSetBg},     {"sp_getbg", SpGetBg},
      {"sp_redraw", SpRedraw}, {"sp_set", SpSet},       {"sp_reset", SpReset},     {"sp_link", SpLink},
      {"sp_draw", SpDraw},     {"sp_bgorg", SpBgOrg},   {"sp_org", SpOrg},         {"sp_sort", SpSort},
      {"sp_rect", SpRect},     {"hit_init", HitInit},   {"hit_set", HitSet},       {"hit_reset", HitReset},
      {"hit_check", HitCheck}, {"hit_rect", HitRect},   {"hit_point", HitPoint},   {"drt_init", DrtInit},
      {"drt_set", DrtSet},     {"drt_copy", DrtCopy},
  };
  // Handlers are bound by name, so each string has to match the name that FindBuiltin looks up.
  // The table itself is needed only during this loop; a new builtin takes a handler above and a
  // row here.
  for (const auto& entry : table) SetBuiltinHandler(FindBuiltin(entry.name), entry.handler);
}

}  // namespace qelm
