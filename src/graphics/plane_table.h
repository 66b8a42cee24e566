// The 1024 numbered planes that scripts, pages and sprites name, each entry
// with an optional attached entry (the mask plane of blits from it).
#pragma once

#include <cstdint>

#include "graphics/plane.h"

namespace qelm {

inline constexpr uint32_t kPlaneCount = 1024;

// The plane of entry n; null for n outside 0..1023 or an empty entry.
Plane* GetPlane(uint32_t n);
// The plane held by the entry attached to n, at the time of the call.
Plane* GetAttachedPlane(uint32_t n);
// A reference that keeps entry n's plane alive while the window thread
// presents it, even when a script thread replaces the entry meanwhile. Takes
// only a short lock around the entry, never the builtin lock.
PlaneRef SnapshotPlane(uint32_t n);

// The highest empty number, or -1 when all are in use.
int32_t FindFreePlaneSlot();
// The numbering rule of galloc and gload: a first argument below 1024 is the
// number (whatever plane is there is destroyed now); anything else is the
// script address of an int that receives the highest free number. Returns
// the number, or -1 (without a message) when the table is full or the
// address cannot be written.
int32_t ClaimPlaneNumber(uint32_t number_or_address);
// Stores plane (or null) in entry n, keeping its attachment.
void StorePlane(int32_t n, PlaneRef plane);

int CreatePlane(uint32_t number_or_address, int32_t width, int32_t height, int32_t bpp);
int FreePlaneSlot(uint32_t n);
// Frees every plane but the view and active pages; clears all attachments.
void FreeAllPlanes();
// Entries that hold a plane, pages included (for tests and diagnostics).
int LivePlaneCount();
// Teardown: frees every plane, the page planes last; clears all attachments.
void DestroyAllPlanes();
int AttachPlane(uint32_t a, uint32_t b);
int DetachPlane(uint32_t n);

}  // namespace qelm
