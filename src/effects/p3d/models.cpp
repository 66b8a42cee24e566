// The 512 model slots. Each slot's record lives in script memory (scripts
// hold its address as the model handle and may read and write it); its vertex
// and face arrays are script-memory blocks too. The host keeps its own copy
// of what each slot owns and follows a record's array fields only when they
// still name exactly those blocks.
#include <cstring>

#include "effects/p3d/model_file.h"
#include "effects/p3d/scene.h"

namespace qelm::p3d {

namespace {

struct SlotOwnership {
  bool used = false;
  ScriptAddr vertices = 0, faces = 0;
  uint32_t vertex_count = 0, face_count = 0;
};

struct ModelTable {
  ScriptAddr records = 0;  // kModelSlots records, allocated on first use
  SlotOwnership slots[kModelSlots];
};

ModelTable& Table() {
  static ModelTable table;
  return table;
}

ModelRecord* RecordOf(int slot) {
  return Mem().As<ModelRecord>(Table().records + static_cast<uint32_t>(slot) * sizeof(ModelRecord));
}

bool EnsureRecords() {
  ModelTable& t = Table();
  if (!t.records) t.records = Mem().Allocate(kModelSlots * sizeof(ModelRecord), true);
  return t.records != 0;
}

int SlotOfHandle(ScriptAddr handle) {
  const ModelTable& t = Table();
  if (!t.records || handle < t.records) return -1;
  uint32_t offset = handle - t.records;
  if (offset % sizeof(ModelRecord) != 0 || offset / sizeof(ModelRecord) >= kModelSlots) return -1;
  return static_cast<int>(offset / sizeof(ModelRecord));
}

int FirstFreeSlot() {
  for (int k = 0; k < kModelSlots; ++k) {
    if (!Table().slots[k].used) return k;
  }
  return -1;
}

// Copies an array into a new script-memory block; 0 when memory is short.
template <class T>
ScriptAddr StoreArray(const std::vector<T>& items) {
  uint32_t bytes = static_cast<uint32_t>(items.size() * sizeof(T));
  ScriptAddr a = Mem().Allocate(bytes, true);
  if (a && bytes) std::memcpy(Mem().Span(a, bytes), items.data(), bytes);
  return a;
}

void ReleaseSlot(int slot) {
  SlotOwnership& s = Table().slots[slot];
  if (s.vertices) Mem().Free(s.vertices);
  if (s.faces) Mem().Free(s.faces);
  s = {};
  if (ModelRecord* r = RecordOf(slot)) *r = {};
}

}  // namespace

bool FindLiveModel(ScriptAddr handle, LiveModel& out) {
  int slot = SlotOfHandle(handle);
  if (slot < 0) return false;
  const SlotOwnership& s = Table().slots[slot];
  ModelRecord* r = RecordOf(slot);
  if (!s.used || !r || r->vertices != s.vertices || r->faces != s.faces ||
      r->vertex_count != s.vertex_count || r->face_count != s.face_count) {
    return false;
  }
  out.record = r;
  out.vertices = reinterpret_cast<ModelVertex*>(Mem().Span(s.vertices, uint64_t{s.vertex_count} * sizeof(ModelVertex)));
  out.faces = reinterpret_cast<ModelFace*>(Mem().Span(s.faces, uint64_t{s.face_count} * sizeof(ModelFace)));
  return out.vertices && out.faces;
}

ScriptAddr P3dLoadModel(const char* path) {
  if (!EnsureRecords()) return 0;
  int slot = FirstFreeSlot();
  if (slot < 0) return 0;
  ModelData data;
  if (!ReadModelFile(path, data)) return 0;
  ScriptAddr vertices = StoreArray(data.vertices);
  ScriptAddr faces = StoreArray(data.faces);
  if (!vertices || !faces) {
    Mem().Free(vertices);
    Mem().Free(faces);
    return 0;
  }
  SlotOwnership& s = Table().slots[slot];
  s = {true, vertices, faces, static_cast<uint32_t>(data.vertices.size()),
       static_cast<uint32_t>(data.faces.size())};
  ModelRecord* r = RecordOf(slot);
  *r = {};
  r->used = 1;
  r->radius = data.radius;
  r->vertices = vertices;
  r->vertex_count = s.vertex_count;
  r->faces = faces;
  r->face_count = s.face_count;
  return Table().records + static_cast<uint32_t>(slot) * sizeof(ModelRecord);
}

int P3dFreeModel(ScriptAddr handle) {
  int slot = SlotOfHandle(handle);
  if (slot < 0 || !Table().slots[slot].used) return 0;
  ReleaseSlot(slot);
  return 1;
}

void P3dFreeAllModels() {
  for (int k = 0; k < kModelSlots; ++k) {
    if (Table().slots[k].used) ReleaseSlot(k);
  }
}

}  // namespace qelm::p3d
