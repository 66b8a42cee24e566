/*
 * Connects script builtins to the graphics functions. A handler takes its arguments from
 * BuiltinArgs, turns script addresses into local copies, strings or memory spans, calls the plane,
 * image, blit, colour or page function and hands its result back as an unsigned word. Where a
 * handler itself reads a rectangle, path or array, an unreadable address ends the call with 0
 * before any work is done. The palette handlers copy entries directly to and from ScriptPalette or
 * a plane's own palette. InstallGraphicsBuiltins binds the handlers to their script names.
 */
#include <algorithm>
#include <cstring>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/graphics_families.h"
#include "graphics/image_files.h"
#include "graphics/lookup_tables.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

constexpr uint32_t kMaxPathBytes = 4096;

// A rectangle argument: 0 gives null (*ok stays true); an unreadable address
// clears *ok.
const PlaneRect* RectArg(ScriptAddr addr, PlaneRect& storage, bool& ok) {
  // The returned pointer refers to the caller's storage, which must outlive its use. Null can mean
  // either no rectangle or a failed read, so callers must test ok and not the pointer.
  ok = true;
  if (addr == 0) return nullptr;
  ok = Mem().ReadRaw(addr, &storage, sizeof storage);
  return ok ? &storage : nullptr;
}

// Address 0 gives null, which the callers turn into a result of 0.
const char* PathArg(ScriptAddr addr) { return addr ? Mem().String(addr, kMaxPathBytes) : nullptr; }

uint32_t BuiltinGetPixel(const BuiltinArgs& a) { return GetPlanePixel(GetPlane(a.U(0)), a.I(1), a.I(2)); }

uint32_t BuiltinGClip(const BuiltinArgs& a) {
  PlaneRect r;
  bool ok;
  // Address 0 passes null on to SetPlaneClip, while an unreadable address leaves the clip
  // untouched.
  const PlaneRect* rect = RectArg(a.U(1), r, ok);
  return ok ? static_cast<uint32_t>(SetPlaneClip(GetPlane(a.U(0)), rect)) : 0;
}

uint32_t BuiltinGInit(const BuiltinArgs&) {
  FreeAllPlanes();
  return 1;
}

uint32_t BuiltinGAlloc(const BuiltinArgs& a) {
  return static_cast<uint32_t>(CreatePlane(a.U(0), a.I(1), a.I(2), a.I(3)));
}

uint32_t BuiltinGFree(const BuiltinArgs& a) { return static_cast<uint32_t>(FreePlaneSlot(a.U(0))); }

uint32_t BuiltinGLoad(const BuiltinArgs& a) {
  const char* path = PathArg(a.U(1));
  return path ? static_cast<uint32_t>(LoadPlane(a.U(0), path)) : 0;
}

uint32_t BuiltinGSave(const BuiltinArgs& a) {
  PlaneRect r;
  bool ok;
  const PlaneRect* rect = RectArg(a.U(2), r, ok);
  const char* path = PathArg(a.U(0));
  return ok && path ? static_cast<uint32_t>(SavePlane(path, a.U(1), rect)) : 0;
}

uint32_t BuiltinGBlit(const BuiltinArgs& a) {
  PlaneRect dr, sr;
  bool dok, sok;
  // Both rectangles and the blend parameter are read before anything is drawn, so a bad address
  // among them gives 0 with the destination unchanged.
  const PlaneRect* drect = RectArg(a.U(1), dr, dok);
  const PlaneRect* srect = RectArg(a.U(3), sr, sok);
  BlendParam blend;
  if (!dok || !sok || !ReadBlendParam(a.U(4), blend)) return 0;
  Plane* dst = GetPlane(a.U(0));
  Plane* src = GetPlane(a.U(2));
  // The mask is looked up by the source's number, not the destination's.
  Plane* mask = GetAttachedPlane(a.U(2));
  // Without a blend address the blit gets null instead of the local parameter block.
  const BlendParam* bp = a.U(4) ? &blend : nullptr;
  int32_t angle = a.I(5);
  // Only the low 11 bits decide the path: 0, 2048 and -4096 take the unrotated blit, while 2049
  // rotates and is passed on whole.
  if (angle & 0x7FF) return static_cast<uint32_t>(RotatedBlit(dst, drect, src, srect, mask, bp, angle));
  return static_cast<uint32_t>(ScaledBlit(dst, drect, src, srect, mask, bp));
}

uint32_t BuiltinGAttach(const BuiltinArgs& a) { return static_cast<uint32_t>(AttachPlane(a.U(0), a.U(1))); }
uint32_t BuiltinGDetach(const BuiltinArgs& a) { return static_cast<uint32_t>(DetachPlane(a.U(0))); }

// ggetpal / gsetpal: plane n, or -1 for the script palette.
uint32_t PaletteRange(const BuiltinArgs& a, bool set) {
  uint32_t n = a.U(0), first = a.U(1);
  int32_t count = a.I(2);
  // Keeping first within 0..255 makes 256 - first at least 1 below, so the subtraction cannot
  // wrap.
  if (first > 255 || count <= 0) return 0;
  uint32_t available;
  uint32_t* table;
  if (n == 0xFFFFFFFFu) {
    available = 256 - first;
    table = ScriptPalette + first;
  } else {
    Plane* p = GetPlane(n);
    // Planes deeper than 8 bits are refused, and first must lie inside the palette or the unsigned
    // subtraction below would wrap.
    if (!p || p->bpp > 8 || first >= p->palette_size) return 0;
    available = p->palette_size - first;
    table = p->Palette() + first;
  }
  // Clipped to the entries that remain: first 250 and count 10 on the script palette copy 6. The
  // span below covers just those 6, so the script's array need not hold the full count, and 6 is
  // the result.
  uint32_t copy = std::min(available, static_cast<uint32_t>(count));
  uint8_t* array = Mem().Span(a.U(3), uint64_t{copy} * 4);
  if (!array) return 0;
  if (set) std::memcpy(table, array, size_t{copy} * 4);
  else std::memcpy(array, table, size_t{copy} * 4);
  return copy;
}
uint32_t BuiltinGGetPal(const BuiltinArgs& a) { return PaletteRange(a, false); }
uint32_t BuiltinGSetPal(const BuiltinArgs& a) { return PaletteRange(a, true); }

uint32_t BuiltinGInfo(const BuiltinArgs& a) {
  ScriptAddr out = a.U(1);
  // With no output address nothing is looked up, and the result is 1 even for a missing plane.
  if (!out) return 1;
  int32_t info[6] = {};
  // A missing plane leaves all six words zero; they are still written and the call still succeeds.
  if (const Plane* p = GetPlane(a.U(0))) {
    info[0] = p->width;
    info[1] = p->height;
    info[2] = p->bpp;
    // The script address of row 0, formed in 32-bit unsigned arithmetic so that a negative row
    // offset would wrap correctly; a plane with no width or no height reports 0.
    info[3] = p->width && p->height ? static_cast<int32_t>(p->bits + static_cast<uint32_t>(p->rows[0])) : 0;
    // Scripts receive the pitch with its sign reversed.
    info[4] = -p->pitch;
    info[5] = static_cast<int32_t>(p->PaletteAddress());
  }
  return Mem().WriteRaw(out, info, sizeof info) ? 1 : 0;
}

uint32_t BuiltinDLoad(const BuiltinArgs& a) {
  const char* path = PathArg(a.U(3));
  return path ? static_cast<uint32_t>(LoadDiffFile(a.U(0), a.I(1), a.I(2), path, a.U(4))) : 0;
}
uint32_t BuiltinDCopy(const BuiltinArgs& a) {
  return static_cast<uint32_t>(ApplyDiff(a.U(0), a.I(1), a.I(2), a.U(3), a.U(4)));
}

uint32_t BuiltinPalMap(const BuiltinArgs& a) {
  // 1024 bytes are 256 entries of four bytes. They are copied to a local array, so the script's
  // address needs no particular alignment.
  const uint8_t* pal = a.U(0) ? Mem().Span(a.U(0), 1024) : nullptr;
  if (!pal) return 0;
  uint32_t words[256];
  std::memcpy(words, pal, sizeof words);
  return static_cast<uint32_t>(BuildInverseColorMap(InverseColorMap, words));
}

uint32_t BuiltinPalLoad(const BuiltinArgs& a) {
  return static_cast<uint32_t>(LoadScriptPalette(a.U(0), a.U(1), a.U(2), a.I(3)));
}

uint32_t BuiltinPalSet(const BuiltinArgs& a) {
  // The argument is unsigned, so a negative index such as -1 arrives as 4294967295 and is refused
  // too.
  if (a.U(0) > 255) return 0;
  ScriptPalette[a.U(0)] = a.U(1);
  return 1;
}
// A bad index gives 0, which a script cannot tell from a stored entry of 0.
uint32_t BuiltinPalGet(const BuiltinArgs& a) { return a.U(0) > 255 ? 0 : ScriptPalette[a.U(0)]; }

uint32_t ScriptPaletteCopy(const BuiltinArgs& a, bool set) {
  uint32_t first = a.U(0);
  int32_t count = a.I(1);
  if (first > 255 || count <= 0) return 0;
  // First 200 with count 100 copies 56 entries. Unlike PaletteRange, the result is then 1 and not
  // the number copied.
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), 256 - first);
  uint8_t* array = Mem().Span(a.U(2), uint64_t{n} * 4);
  if (!array) return 0;
  if (set) std::memcpy(ScriptPalette + first, array, size_t{n} * 4);
  else std::memcpy(array, ScriptPalette + first, size_t{n} * 4);
  return 1;
}
uint32_t BuiltinPalSets(const BuiltinArgs& a) { return ScriptPaletteCopy(a, true); }
uint32_t BuiltinPalGets(const BuiltinArgs& a) { return ScriptPaletteCopy(a, false); }
// The setters above change only the ScriptPalette table; applying it is this separate call.
uint32_t BuiltinPalChange(const BuiltinArgs&) { return static_cast<uint32_t>(ApplyScriptPalette()); }
uint32_t BuiltinRgbToHsv(const BuiltinArgs& a) { return RgbToHsv(a.U(0)); }
uint32_t BuiltinHsvToRgb(const BuiltinArgs& a) { return HsvToRgb(a.U(0)); }

uint32_t BuiltinSetOrg(const BuiltinArgs& a) { return static_cast<uint32_t>(SetOrigin(a.I(0), a.I(1))); }
uint32_t BuiltinVPage(const BuiltinArgs& a) { return static_cast<uint32_t>(SetViewPage(a.U(0))); }
uint32_t BuiltinAPage(const BuiltinArgs& a) { return static_cast<uint32_t>(SetActivePage(a.U(0))); }
uint32_t BuiltinUpdate(const BuiltinArgs& a) {
  PlaneRect r;
  bool ok;
  const PlaneRect* rect = RectArg(a.U(0), r, ok);
  // Address 0 calls UpdateScreen with null, whereas an unreadable rectangle skips the update and
  // gives 0.
  return ok ? static_cast<uint32_t>(UpdateScreen(rect)) : 0;
}
uint32_t BuiltinSetRgn(const BuiltinArgs& a) { return static_cast<uint32_t>(SetWindowShape(a.U(0), a.U(1))); }
uint32_t BuiltinSetDrag(const BuiltinArgs& a) { return static_cast<uint32_t>(SetDragColor(a.I(0), a.U(1))); }

}  // namespace

void InstallGraphicsBuiltins() {
  static constexpr struct {
    const char* name;
    BuiltinHandler handler;
  } kHandlers[] = {
      {"pal_map", BuiltinPalMap},     {"pal_load", BuiltinPalLoad},   {"pal_set", BuiltinPalSet},
      {"pal_get", BuiltinPalGet},     {"pal_sets", BuiltinPalSets},   {"pal_gets", BuiltinPalGets},
      {"pal_change", BuiltinPalChange}, {"getpixel", BuiltinGetPixel}, {"rgbtohsv", BuiltinRgbToHsv},
      {"hsvtorgb", BuiltinHsvToRgb},  {"gclip", BuiltinGClip},        {"ginit", BuiltinGInit},
      {"galloc", BuiltinGAlloc},      {"gfree", BuiltinGFree},        {"gload", BuiltinGLoad},
      {"gsave", BuiltinGSave},        {"gblit", BuiltinGBlit},        {"gattach", BuiltinGAttach},
      {"gdetach", BuiltinGDetach},    {"ggetpal", BuiltinGGetPal},    {"gsetpal", BuiltinGSetPal},
      {"ginfo", BuiltinGInfo},        {"dload", BuiltinDLoad},        {"dcopy", BuiltinDCopy},
      {"setorg", BuiltinSetOrg},      {"vpage", BuiltinVPage},        {"apage", BuiltinAPage},
      {"update", BuiltinUpdate},      {"setrgn", BuiltinSetRgn},      {"setdrag", BuiltinSetDrag},
  };
  // Handlers are matched to builtins by name, so a handler missing from the table is never bound
  // here.
  for (const auto& h : kHandlers) SetBuiltinHandler(FindBuiltin(h.name), h.handler);
}

}  // namespace qelm
