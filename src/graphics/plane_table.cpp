/*
 * Keeps the numbered planes in a fixed array and controls when each is released. Script-side calls
 * replace planes through ReplaceEntryPlane, while the presenter takes its own reference with
 * SnapshotPlane under the same lock. A replaced plane therefore lives on until the last holder
 * drops it. Attachments link entries, not planes, and survive a change of plane on either side.
 */
#include "graphics/plane_table.h"

#include <array>
#include <mutex>

#include "graphics/pages.h"
#include "host/error_box.h"

namespace qelm {

namespace {

struct PlaneEntry {
  PlaneRef plane;
  // Points into the fixed entries array, so it cannot dangle; the partner's plane is looked up at
  // each use and may be null.
  PlaneEntry* attached = nullptr;
};

std::array<PlaneEntry, kPlaneCount> entries;
// Guards the plane pointers of the entries against the presenter's snapshot;
// held only while a pointer is copied or swapped.
std::mutex entry_lock;

PlaneEntry* Entry(uint32_t n) { return n < kPlaneCount ? &entries[n] : nullptr; }

// Swaps the plane out under the lock; the old plane is released after the
// lock is dropped (or later, by a presenter still holding it).
void ReplaceEntryPlane(PlaneEntry& e, PlaneRef plane) {
  PlaneRef old;
  {
    std::lock_guard<std::mutex> guard(entry_lock);
    old = std::move(e.plane);
    e.plane = std::move(plane);
  }
}

bool IsPage(uint32_t n) {
  return n == static_cast<uint32_t>(ViewPage.load()) || n == static_cast<uint32_t>(ActivePage.load());
}

}  // namespace

// The raw pointer holds no reference, so it must not be used after the entry is replaced.
Plane* GetPlane(uint32_t n) {
  PlaneEntry* e = Entry(n);
  return e ? e->plane.get() : nullptr;
}

Plane* GetAttachedPlane(uint32_t n) {
  PlaneEntry* e = Entry(n);
  return e && e->attached ? e->attached->plane.get() : nullptr;
}

PlaneRef SnapshotPlane(uint32_t n) {
  PlaneEntry* e = Entry(n);
  if (!e) return nullptr;
  std::lock_guard<std::mutex> guard(entry_lock);
  return e->plane;
}

int32_t FindFreePlaneSlot() {
  for (int32_t n = kPlaneCount - 1; n >= 0; --n) {
    if (!entries[static_cast<size_t>(n)].plane) return n;
  }
  return -1;
}

int32_t ClaimPlaneNumber(uint32_t number_or_address) {
  if (number_or_address < kPlaneCount) {
    ReplaceEntryPlane(entries[number_or_address], nullptr);
    return static_cast<int32_t>(number_or_address);
  }
  int32_t n = FindFreePlaneSlot();
  // With a full table n is -1, and that value is still written to the script's variable before
  // being returned.
  if (!Mem().Write32(number_or_address, static_cast<uint32_t>(n))) return -1;
  return n;
}

void StorePlane(int32_t n, PlaneRef plane) {
  if (PlaneEntry* e = Entry(static_cast<uint32_t>(n))) ReplaceEntryPlane(*e, std::move(plane));
}

int CreatePlane(uint32_t number_or_address, int32_t width, int32_t height, int32_t bpp) {
  // Claiming comes first, so an existing plane under that number is gone even when the creation
  // below fails.
  int32_t n = ClaimPlaneNumber(number_or_address);
  if (n < 0) return 0;
  PlaneRef plane = NewPlane(width, height, bpp);
  bool ok = plane != nullptr;
  StorePlane(n, std::move(plane));
  if (!ok) {
    ErrorBox(1, "CreatePlane : 仮想画面の作成に失敗しました。");
    return 0;
  }
  return 1;
}

int FreePlaneSlot(uint32_t n) {
  PlaneEntry* e = Entry(n);
  if (!e) return 0;
  // A page keeps its plane, yet the call still clears the attachment and reports success.
  if (e->plane && !IsPage(n)) ReplaceEntryPlane(*e, nullptr);
  e->attached = nullptr;
  return 1;
}

void FreeAllPlanes() {
  for (uint32_t n = 0; n < kPlaneCount; ++n) {
    if (!IsPage(n)) ReplaceEntryPlane(entries[n], nullptr);
    entries[n].attached = nullptr;
  }
}

int LivePlaneCount() {
  std::lock_guard<std::mutex> guard(entry_lock);
  int n = 0;
  for (const PlaneEntry& e : entries) n += e.plane != nullptr;
  return n;
}

void DestroyAllPlanes() {
  FreeAllPlanes();
  // The first pass spared the view and active pages; this one empties what is left.
  for (auto& e : entries) ReplaceEntryPlane(e, nullptr);
}

int AttachPlane(uint32_t a, uint32_t b) {
  PlaneEntry* ea = Entry(a);
  PlaneEntry* eb = Entry(b);
  if (!ea || !eb) return 0;
  ea->attached = eb;
  return 1;
}

int DetachPlane(uint32_t n) {
  PlaneEntry* e = Entry(n);
  if (!e) return 0;
  e->attached = nullptr;
  return 1;
}

}  // namespace qelm
