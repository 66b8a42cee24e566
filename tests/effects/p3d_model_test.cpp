// Model files, model slots and materials.
#include <cmath>

#include "effects/p3d_fixture.h"
#include "graphics/graphics_run.h"
#include "host/run_control.h"
#include "support/error_capture.h"

namespace qelm::test {
namespace {

using P3dModel = P3dTest;

// Two triangles sharing an edge: one in the z = 0 plane, one tilted.
ModelWriter TwoFaces() {
  // Vertices 0 and 1 lie on the shared edge, vertex 2 belongs to face 0 alone and vertex 3 to face
  // 1 alone. The material ids 3 and 7 differ so that a test can change one face and watch the
  // other.
  ModelWriter w;
  w.Radius(2.5f).Vertex(0, 0, 0).Vertex(0, 1, 0).Vertex(1, 1, 0).Vertex(0, 1, 1);
  w.Tri(0, 1, 2, 3, {0.5f, 0.25f, 1.0f, 0.3f, 2.0f, -0.5f});
  w.Tri(0, 3, 1, 7);
  return w;
}

TEST_F(P3dModel, ReadsEveryFieldOfTheFile) {
  ScriptAddr h = Load("m.3d", TwoFaces().Bytes());
  ASSERT_NE(h, 0u);
  const p3d::ModelRecord& r = Record(h);
  EXPECT_EQ(r.used, 1);
  EXPECT_EQ(r.radius, 2.5f);
  ASSERT_EQ(r.vertex_count, 4u);
  ASSERT_EQ(r.face_count, 2u);
  EXPECT_EQ(VertexOf(h, 2).x, 1.0f);
  EXPECT_EQ(VertexOf(h, 2).y, 1.0f);
  EXPECT_EQ(VertexOf(h, 3).z, 1.0f);
  const p3d::ModelFace& f = FaceOf(h, 0);
  EXPECT_EQ(f.i[0], 0);
  EXPECT_EQ(f.i[1], 1);
  EXPECT_EQ(f.i[2], 2);
  // Texture coordinates become 16.16 fixed point: 0.5 * 65536 = 32768.
  EXPECT_EQ(f.uv[0], 32768);
  EXPECT_EQ(f.uv[1], 16384);
  EXPECT_EQ(f.uv[2], 65536);
  // 0.3 has no exact fixed-point value; 19660.8 is cut to 19660, not rounded up.
  EXPECT_EQ(f.uv[3], static_cast<int32_t>(0.3f * 65536.0f));
  EXPECT_EQ(f.uv[4], 131072);
  EXPECT_EQ(f.uv[5], -32768);
  EXPECT_EQ(f.material, 3);
  EXPECT_EQ(FaceOf(h, 1).material, 7);
  // The file carries only a material id. Mode, flags, colour and texture stay zero until
  // p3d_material fills them.
  EXPECT_EQ(f.mode, 0);
  EXPECT_EQ(f.flags, 0);
  EXPECT_EQ(f.colour, 0);
  EXPECT_EQ(f.texture, 0u);
}

// Vertex 0 averages (0, 0, -1) and (-1, 0, 0) to (-0.5, 0, -0.5), whose length is about 0.71.
// Vertices 2 and 3 touch one face each and so take that face's normal unchanged.
TEST_F(P3dModel, FaceNormalsAreUnitCrossProductsAndVertexNormalsTheirMean) {
  ScriptAddr h = Load("m.3d", TwoFaces().Bytes());
  ASSERT_NE(h, 0u);
  // Face 0: (Q - P) x (R - Q) = (0,1,0) x (1,0,0) = (0,0,-1).
  EXPECT_EQ(FaceOf(h, 0).nx, 0.0f);
  EXPECT_EQ(FaceOf(h, 0).ny, 0.0f);
  EXPECT_EQ(FaceOf(h, 0).nz, -1.0f);
  // Face 1: P=(0,0,0) Q=(0,1,1) R=(0,1,0): (0,1,1) x (0,0,-1) = (-1,0,0).
  EXPECT_EQ(FaceOf(h, 1).nx, -1.0f);
  EXPECT_EQ(FaceOf(h, 1).nz, 0.0f);
  // Vertices 0 and 1 belong to both faces: the mean, not normalised again.
  EXPECT_EQ(VertexOf(h, 0).nx, -0.5f);
  EXPECT_EQ(VertexOf(h, 0).nz, -0.5f);
  EXPECT_EQ(VertexOf(h, 1).nx, -0.5f);
  EXPECT_EQ(VertexOf(h, 2).nz, -1.0f);
  EXPECT_EQ(VertexOf(h, 3).nx, -1.0f);
}

TEST_F(P3dModel, ANonUnitNormalIsDividedByItsLength) {
  ModelWriter w;
  // Face 0 gives (0, 3, 0) x (4, 0, 0) = (0, 0, -12), which divided by its length 12 is (0, 0,
  // -1). Face 1 uses vertex 0 twice, so its two edges are parallel and the product is zero.
  w.Vertex(0, 0, 0).Vertex(0, 3, 0).Vertex(4, 3, 0).Vertex(0, 0, 5).Tri(0, 1, 2).Tri(0, 3, 0);
  ScriptAddr h = Load("m.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(FaceOf(h, 0).nz, -1.0f);
  // A degenerate face gets 0/0 in every component.
  EXPECT_TRUE(std::isnan(FaceOf(h, 1).nx));
}

TEST_F(P3dModel, ADegenerateFaceCountsOnceForEachIndexFieldThatNamesTheVertex) {
  ModelWriter w;
  // The second face names vertex 2 three times and has a NaN normal. That NaN enters the mean of
  // vertex 2 but must not reach vertex 0, which only the first face uses.
  w.Vertex(0, 0, 0).Vertex(0, 1, 0).Vertex(1, 1, 0).Tri(0, 1, 2).Tri(2, 2, 2);
  ScriptAddr h = Load("m.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(std::isnan(VertexOf(h, 2).nz));
  EXPECT_EQ(VertexOf(h, 0).nz, -1.0f);
}

// One row of the table: a label for failure messages, the file's bytes, and whether loading should
// give a handle.
struct CorruptCase {
  const char* what;
  std::string bytes;
  bool loads;
};

// Running out of data is not an error by itself, since the absent bytes read as zero. What refuses
// a file is a face index that is not below the vertex count.
TEST_F(P3dModel, CorruptFilesTable) {
  ModelWriter good;
  good.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Tri(0, 1, 2);
  // These are 75 bytes. Cutting 10 leaves 21 of the face's 31, so its three indices survive and
  // only texture coordinates and the material are lost.
  std::string full = good.Bytes();
  ModelWriter out_of_range;
  // With three vertices the highest valid index is 2, so 3 is the first one out of range.
  out_of_range.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Tri(0, 1, 3);
  ModelWriter faces_without_vertices;
  // Index 0 is out of range when there are no vertices. The row with counts 0 and 65535 fails the
  // same way, because its absent faces read as index 0.
  faces_without_vertices.Tri(0, 0, 0);
  ModelWriter many;
  // Here the absent faces also read as index 0, but the header claims 65535 vertices, so the index
  // is valid and the file loads.
  many.Counts(65535, 65535).Vertex(1, 2, 3);
  const CorruptCase cases[] = {
      {"empty file", "", true},
      {"only the counts", std::string("\x00\x00\x00\x00", 4), true},
      {"faces cut short (read as zero)", full.substr(0, full.size() - 10), true},
      {"a face index at the vertex count", out_of_range.Bytes(), false},
      {"faces but no vertices", faces_without_vertices.Bytes(), false},
      {"counts far beyond the data, no vertex", ModelWriter().Counts(0, 65535).Bytes(), false},
      {"counts far beyond the data, vertices read as zero", many.Bytes(), true},
  };
  for (const CorruptCase& c : cases) {
    ScriptAddr h = Load("c.3d", c.bytes);
    EXPECT_EQ(h != 0, c.loads) << c.what;
    if (h) {
      EXPECT_EQ(Call("p3d_free", {h}), 1u) << c.what;
    }
  }
}

TEST_F(P3dModel, ACountBeyondTheDataReadsZeros) {
  ModelWriter w;
  // The header claims two vertices and one face but only one vertex follows. The second vertex and
  // the face come out as zeros, and index 0 is valid.
  w.Counts(2, 1).Vertex(1, 2, 3);
  ScriptAddr h = Load("m.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(VertexOf(h, 0).z, 3.0f);
  EXPECT_EQ(VertexOf(h, 1).x, 0.0f);
  EXPECT_EQ(FaceOf(h, 0).i[2], 0);
}

TEST_F(P3dModel, AMissingFileGivesZeroWithTheFileLayersMessage) {
  // Has to exist before the call so that the message is caught. Exactly one is expected, which
  // also rules out a second report from the loader.
  ErrorCapture errors;
  EXPECT_EQ(Call("p3d_load", {PutString("nothing.3d")}), 0u);
  auto texts = errors.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("nothing.3d"), std::string::npos);
}

TEST_F(P3dModel, The513thModelGetsZeroAndAFreedSlotIsTakenAgain) {
  std::string bytes = TwoFaces().Bytes();
  WriteHostFile(dir_ / "m.3d", bytes);
  ScriptAddr name = PutString("m.3d");
  std::vector<ScriptAddr> handles;
  // Takes every slot with the same file, so the next load can fail only for lack of a slot.
  for (int k = 0; k < p3d::kModelSlots; ++k) {
    handles.push_back(Call("p3d_load", {name}));
    ASSERT_NE(handles.back(), 0u);
  }
  EXPECT_EQ(Call("p3d_load", {name}), 0u);
  EXPECT_EQ(Call("p3d_free", {handles[5]}), 1u);
  EXPECT_EQ(Record(handles[5]).used, 0);
  // Slot 5 is the only free one, so the new model must come back under the same handle.
  EXPECT_EQ(Call("p3d_load", {name}), handles[5]);
}

TEST_F(P3dModel, HandlesThatNameNoLiveModelAreRefused) {
  ScriptAddr h = Load("m.3d", TwoFaces().Bytes());
  ASSERT_NE(h, 0u);
  // Besides 0 these are addresses shifted off the start of the record and one near the top of the
  // address space; being close to a live record is not enough.
  for (ScriptAddr bad : {0u, h + 4, h + 24, 0xfffffff0u}) {
    EXPECT_EQ(Call("p3d_free", {bad}), 0u) << bad;
    EXPECT_EQ(Material(bad, 0, 0, 0), 0u) << bad;
    EXPECT_EQ(Place(bad, {0, 0, 10}), 0u) << bad;
  }
  // A record whose array field a script rewrote is not followed; freeing it
  // still releases what the slot owns.
  Record(h).faces = Record(h).vertices;
  EXPECT_EQ(Material(h, 3, 0, 1), 0u);
  EXPECT_EQ(Place(h, {0, 0, 10}), 0u);
  // faces now points far from the model's own arrays, yet the free succeeds. The second free finds
  // the slot unused and returns 0.
  Record(h).faces = Record(h).vertices + 100000;
  EXPECT_EQ(Call("p3d_free", {h}), 1u);
  EXPECT_EQ(Call("p3d_free", {h}), 0u);
}

TEST_F(P3dModel, MaterialSetsModeFlagsColourTextureAndTheVertexFlags) {
  ScriptAddr h = Load("m.3d", TwoFaces().Bytes());
  ASSERT_NE(h, 0u);
  MakePlane(9, 4, 4, 24);
  uint32_t tex = Call("p3d_tex", {9});
  EXPECT_NE(tex, 0u);
  EXPECT_EQ(Call("p3d_tex", {10}), 0u);
  EXPECT_EQ(Material(h, 3, 0x123456, 2, tex), 1u);
  EXPECT_EQ(FaceOf(h, 0).mode, 2);
  // Mode 2 stands for flags 0x68, which the face takes and its three vertices collect. Vertex 3 is
  // not on face 0 and stays at 0.
  EXPECT_EQ(FaceOf(h, 0).flags, 0x68);
  EXPECT_EQ(FaceOf(h, 0).colour, 0x123456);
  EXPECT_EQ(FaceOf(h, 0).texture, tex);
  EXPECT_EQ(FaceOf(h, 1).mode, 0);
  EXPECT_EQ(VertexOf(h, 2).flags, 0x68);
  EXPECT_EQ(VertexOf(h, 3).flags, 0);
  EXPECT_EQ(Material(h, 7, 0, 6), 1u);
  // Vertex flags add up over the faces that share the vertex: 0x68 | 0x13 = 0x7B. Vertex 3 sees
  // only face 1 and gets 0x13.
  EXPECT_EQ(VertexOf(h, 0).flags, 0x68 | 0x13);
  EXPECT_EQ(VertexOf(h, 3).flags, 0x13);
  // Indexed by mode. Face flags are replaced on each call, not added up, so mode 1 leaves 0x02
  // with nothing of mode 0's 0x08.
  const uint8_t expected[7] = {0x08, 0x02, 0x68, 0x62, 0x18, 0x12, 0x13};
  for (uint8_t mode = 0; mode < 7; ++mode) {
    EXPECT_EQ(Material(h, 7, 0, mode), 1u);
    EXPECT_EQ(FaceOf(h, 1).flags, expected[mode]) << int(mode);
  }
  // A mode beyond the table changes nothing.
  EXPECT_EQ(Material(h, 7, 0, 7), 0u);
  // 6 is what the last round of the loop set, so the refused call left the face alone.
  EXPECT_EQ(FaceOf(h, 1).mode, 6);
}

TEST_F(P3dModel, InitAndUninitFreeEveryModel) {
  ScriptAddr a = Load("m.3d", TwoFaces().Bytes());
  ASSERT_NE(a, 0u);
  MakePlane(1, 8, 8, 32);
  // p3d_init drops models that are already loaded, so a model meant for rendering has to be loaded
  // after it.
  EXPECT_EQ(Init(1, 100, 1), 1u);
  EXPECT_EQ(Record(a).used, 0);
  EXPECT_EQ(Call("p3d_free", {a}), 0u);
  ScriptAddr b = Load("m.3d", TwoFaces().Bytes());
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Call("p3d_uninit", {}), 1u);
  EXPECT_EQ(Call("p3d_setobj", {b, Vec({}), Vec({})}), 0u);
}

TEST_F(P3dModel, TheRunsTeardownFreesEveryModel) {
  ScriptAddr h = Load("m.3d", TwoFaces().Bytes());
  ASSERT_NE(h, 0u);
  TeardownRun();
  // The record can still be read after its model is gone; used is what tells a live slot from a
  // free one.
  EXPECT_EQ(Record(h).used, 0);
  EXPECT_EQ(Call("p3d_free", {h}), 0u);
  // The fixture's TearDown still follows and makes builtin calls, so graphics are brought up again
  // first.
  ASSERT_EQ(InitGraphics(), 1);
}

}  // namespace
}  // namespace qelm::test
