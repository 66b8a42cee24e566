// Transforms, projection, culling, lights and the frame's polygon list.
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <numbers>

#include "effects/p3d_fixture.h"

namespace qelm::test {
namespace {

using p3d::Vec3;

// Places small hand-built models in the software 3D scene and checks the numbers left behind:
// screen vertices, sort keys, texture coordinates, light bytes and list counts. Most tests load a
// model, optionally set its material, the view and the lights, call Place and then read the one
// shared scene through S(). Place works with the view, lights and material in force at that
// moment, so those calls have to come first. Vertices and polygons pile up over successive Place
// calls until p3d_clear, which also drops the lights. Expected values are often computed with the
// same order of float operations, because many comparisons are exact.
class P3dScene : public P3dTest {
 protected:
  // The plane has to exist before Init names it as the target. Its 64 x 48 size and the focal
  // length 100 are behind the literals in the tests: the centre is (32, 24), and a point at x = 1,
  // z = 10 lands 10 pixels right of it.
  void SetUp() override {
    P3dTest::SetUp();
    MakePlane(1, 64, 48, 32);
    ASSERT_EQ(Init(1, 100, 1), 1u);
    Call("p3d_clear", {});
  }
  // Returns a reference to the live scene, so a value read through it changes with the next Place
  // or p3d_clear.
  const p3d::Scene& S() const { return p3d::TheScene(); }
};

// One vertex transformed by Rz(z), then Rx(x), then Ry(y), each step in
// single precision.
Vec3 RotateStepwise(Vec3 v, Vec3 a) {
  float cz = std::cos(a.z), sz = std::sin(a.z), cx = std::cos(a.x), sx = std::sin(a.x);
  float cy = std::cos(a.y), sy = std::sin(a.y);
  Vec3 r{v.x * cz - v.y * sz, v.x * sz + v.y * cz, v.z};
  // The braces build a complete new vector before r is assigned, so both uses of r.y and r.z see
  // the values from before this step.
  r = {r.x, r.y * cx - r.z * sx, r.y * sx + r.z * cx};
  return {r.x * cy + r.z * sy, r.y, -r.x * sy + r.z * cy};
}

TEST(P3dTransform, RotationRollsThenPitchesThenYaws) {
  // The first three cases turn about one axis each and fix the signs; only the last, with all
  // three angles set, depends on the order of the rotations.
  const Vec3 angles[] = {{0.3f, 0, 0}, {0, 0.7f, 0}, {0, 0, -1.1f}, {0.4f, -2.0f, 0.9f}};
  const Vec3 v{1.5f, -2.0f, 0.75f};
  for (Vec3 a : angles) {
    Vec3 got = p3d::Transform(v, p3d::RotationMatrix(a));
    Vec3 want = RotateStepwise(v, a);
    // A tolerance is needed here because the matrix multiplies the sines and cosines together
    // first, which rounds differently from turning the vector step by step.
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
    EXPECT_NEAR(got.z, want.z, 1e-5);
  }
  // A quarter turn about y takes +x to -z.
  Vec3 q = p3d::Transform({1, 0, 0}, p3d::RotationMatrix({0, std::numbers::pi_v<float> / 2, 0}));
  EXPECT_NEAR(q.z, -1.0f, 1e-6);
}

// The radius is stored as given, not measured from the vertices. It decides whole-model culling,
// so a test placing its triangle near an edge or close to the camera has to pass one large enough.
ModelWriter OneTriangle(Vec3 p, Vec3 q, Vec3 r, float radius = 1) {
  ModelWriter w;
  w.Radius(radius).Vertex(p.x, p.y, p.z).Vertex(q.x, q.y, q.z).Vertex(r.x, r.y, r.z).Tri(0, 1, 2);
  return w;
}

TEST_F(P3dScene, ProjectsVerticesByTheFocalLengthAndTheTargetCentre) {
  ScriptAddr h = Load("t.3d", OneTriangle({2, -1, 7}, {0, 1, 0}, {1, 1, 0}, 100).Bytes());
  ASSERT_NE(h, 0u);
  SetView({1, 2, 3}, {0, 0, 0});
  ASSERT_EQ(Place(h, {0.5f, 0.25f, 4}), 1u);
  ASSERT_EQ(S().vertex_base, 3);
  // v = vertex + position - camera.
  const Vec3 v{2 + (0.5f - 1), -1 + (0.25f - 2), 7 + (4.0f - 3)};
  const p3d::ScreenVertex& sv = S().vertices[0];
  // With v = (1.5, -2.75, 8), i is 0.125 and s is 12.5. The reciprocal is taken first and then
  // scaled, since dividing 100 by z directly could differ in the last bit.
  float i = 1.0f / v.z;
  EXPECT_EQ(sv.inverse_depth, i * 65536.0f);
  float s = i * 100.0f;
  // The cast cuts toward zero before the centre is added: 1.5 x 12.5 = 18.75 becomes 18, giving
  // 50. For y, -34.375 becomes -34, and subtracting it from 24 gives 58, as screen y grows
  // downward.
  EXPECT_EQ(sv.x, static_cast<int32_t>(v.x * s) + 32);
  EXPECT_EQ(sv.y, 24 - static_cast<int32_t>(v.y * s));
  EXPECT_EQ(sv.depth, static_cast<int32_t>(v.z * 65536.0f));
  EXPECT_EQ(sv.x, 50);
  EXPECT_EQ(sv.y, 58);
}

TEST_F(P3dScene, ObjectAndCameraAnglesTurnVerticesIntoViewSpace) {
  ScriptAddr h = Load("t.3d", OneTriangle({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 5).Bytes());
  ASSERT_NE(h, 0u);
  const float quarter = std::numbers::pi_v<float> / 2;
  // The object yawed a quarter turn puts its +x vertex at -z; the camera yawed
  // the same way looks along that direction, so the vertex is in front.
  SetView({0, 0, 0}, {0, -quarter, 0});
  ASSERT_EQ(Place(h, {-10, 0, 0}, {0, 0, 0}), 1u);
  // The transpose of a rotation is its inverse, so the world is turned opposite to the camera.
  // Here that brings the object at x = -10 to z = 10 in view space.
  const p3d::Mat3 view = p3d::Transpose(p3d::RotationMatrix({0, -quarter, 0}));
  Vec3 p = p3d::Transform({-10, 0, 0}, view);
  EXPECT_NEAR(p.z, 10.0f, 1e-5);
  Vec3 v = p3d::Add(p3d::Transform({0, 1, 0}, view), p);
  const p3d::ScreenVertex& sv = S().vertices[1];
  float i = 1.0f / v.z;
  EXPECT_EQ(sv.x, static_cast<int32_t>(v.x * (i * 100.0f)) + 32);
  EXPECT_EQ(sv.y, 24 - static_cast<int32_t>(v.y * (i * 100.0f)));
}

TEST_F(P3dScene, WholeModelCullingUsesTheBoundingRadius) {
  ScriptAddr h = Load("t.3d", OneTriangle({0, 1, 0}, {1, 1, 0}, {0, 0, 0}, 2).Bytes());
  ASSERT_NE(h, 0u);
  // Each case is a model centre and whether the sphere of radius 2 around it still touches the
  // view. The vertical limit at z = 10 is 24 x 10 / 100 + 2 = 4.4, so 4.5 is out. The centre at z
  // = 0.5 is kept because the sphere reaches to z = 2.5.
  struct Case {
    Vec3 position;
    bool placed;
  };
  // f (x + r) < -(W/2) z: with f = 100, W/2 = 32, z = 10: x + 2 < -3.2.
  const Case cases[] = {{{0, 0, 10}, true},   {{-5.1f, 0, 10}, true},  {{-5.3f, 0, 10}, false},
                        {{5.3f, 0, 10}, false}, {{0, 4.5f, 10}, false}, {{0, -4.5f, 10}, false},
                        {{0, 0, -50}, false},  {{0, 0, 0.5f}, true}};
  for (const Case& c : cases) {
    Call("p3d_clear", {});
    ASSERT_EQ(Place(h, c.position), 1u);
    // Place returns 1 for a culled model too, so the test tells the outcomes apart by whether
    // three vertices were stored.
    EXPECT_EQ(S().vertex_base == 3, c.placed) << c.position.x << " " << c.position.y << " " << c.position.z;
  }
}

TEST_F(P3dScene, FacesWithAVertexNearerThanTheNearDistanceAreDropped) {
  ModelWriter w;
  // The radius of 50 keeps the whole model from being culled, leaving the decision to the single
  // faces. Only vertex 3 is behind the camera, and only the second face uses it.
  w.Radius(50).Vertex(0, 0, 5).Vertex(0, 1, 5).Vertex(1, 1, 5).Vertex(0, 0, -5).Tri(0, 1, 2).Tri(3, 1, 2);
  ScriptAddr h = Load("n.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  Material(h, 0, 0xffffff, 2);  // two-sided, so only the near rule can drop
  ASSERT_EQ(Place(h, {0, 0, 0}), 1u);
  // The marker stands in place of a real depth, which for z = -5 would be -327680.
  EXPECT_EQ(S().vertices[3].depth, -999999);
  ASSERT_EQ(S().polygon_count, 1);
  EXPECT_EQ(S().polygons[0].i[0], 0);
}

TEST_F(P3dScene, BackFacesAndFacesOffTheTargetAreDropped) {
  ModelWriter w;
  w.Radius(100).Vertex(0, 0, 10).Vertex(0, 1, 10).Vertex(1, 1, 10);
  // The same three vertices in both windings: exactly one of the two faces the camera, and the
  // check on i[1] tells which one was kept.
  w.Tri(0, 1, 2).Tri(0, 2, 1);
  w.Vertex(-10, 0, 10).Vertex(-10, 1, 10).Vertex(-9, 1, 10).Tri(3, 4, 5);  // left of the target
  ScriptAddr h = Load("b.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Place(h, {0, 0, 0}), 1u);
  ASSERT_EQ(S().polygon_count, 1);
  EXPECT_EQ(S().polygons[0].i[1], 1);
  // Two-sided faces keep their back side.
  Call("p3d_clear", {});
  Material(h, 0, 0, 3);
  ASSERT_EQ(Place(h, {0, 0, 0}), 1u);
  // Both windings now count, while the third face stays out: its x runs from -68 to -58 on screen,
  // and being two-sided does not bring it back.
  EXPECT_EQ(S().polygon_count, 2);
}

// With a long focal length a face spans nearly the whole 32-bit screen
// range; its facing still comes from the true sign of its screen area.
TEST_F(P3dScene, TheFacingOfAFaceSpanningTheWholeScreenRangeIsExact) {
  ASSERT_EQ(Init(1, 1e9f, 1), 1u);
  Call("p3d_clear", {});
  ModelWriter w;
  // Each leg of the triangle is 4e9 pixels long, more than a 32-bit integer holds, and the product
  // of two legs is 1.6e19, beyond a signed 64-bit integer. An area computed in either type could
  // wrap and flip the facing.
  w.Radius(1).Vertex(-20, 20, 10).Vertex(20, 20, 10).Vertex(20, -20, 10);
  w.Tri(0, 1, 2).Tri(0, 2, 1);
  ScriptAddr h = Load("wide.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Place(h, {0, 0, 0}), 1u);
  EXPECT_EQ(S().vertices[0].x, -2000000000 + 32);
  EXPECT_EQ(S().vertices[2].y, 2000000000 + 24);
  ASSERT_EQ(S().polygon_count, 1);
  EXPECT_EQ(S().polygons[0].i[1], 1);
}

TEST_F(P3dScene, SortKeysAreDepthSumsAndInvertedForLateModes) {
  ScriptAddr h = Load("t.3d", OneTriangle({0, 0, 0}, {0, 1, 0}, {1, 1, 0}).Bytes());
  ASSERT_NE(h, 0u);
  Place(h, {0, 0, 10});
  // The first object is already in the list, so its key stays as it was; the new mode affects only
  // the next Place.
  Material(h, 0, 0, 2);
  Place(h, {0, 0, 20});
  ASSERT_EQ(S().polygon_count, 2);
  EXPECT_EQ(S().polygons[0].key, 3 * 10 * 65536);
  // 2147483647 - 3932160 = 2143551487. Subtracting reverses the order within the late modes, where
  // a farther face gets a smaller key, and still leaves this key far above the ordinary one.
  EXPECT_EQ(S().polygons[1].key, 0x7fffffff - 3 * 20 * 65536);
  EXPECT_EQ(S().polygons[1].i[0], 3);  // the second object's vertices follow the first's
  EXPECT_EQ(S().vertex_base, 6);
}

TEST_F(P3dScene, TextureCoordinatesComeFromTheFaceOrTheEnvironment) {
  ModelWriter w;
  w.Radius(10).Vertex(0, 0, 0).Vertex(0, 1, 0).Vertex(1, 1, 0).Tri(0, 1, 2, 0, {0.5f, 0, 1, 0.25f, 0, 2});
  ScriptAddr h = Load("t.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  Material(h, 0, 0, 4);
  Place(h, {0, 0, 10});
  Material(h, 0, 0, 6);
  Place(h, {0, 0, 10});
  ASSERT_EQ(S().polygon_count, 2);
  // Texture coordinates are kept in 16.16 fixed point: 0.5 becomes 32768, 0.25 becomes 16384 and 2
  // becomes 131072, so values above 1 are not wrapped here.
  const int32_t face_uv[6] = {32768, 0, 65536, 16384, 0, 131072};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(S().polygons[0].uv[k], face_uv[k]) << k;
  // The vertex normal (0, 0, -1): 32768 - 0 x 32767 in both.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(S().polygons[1].uv[k], 32768) << k;
  const float quarter = std::numbers::pi_v<float> / 2;
  Call("p3d_clear", {});
  Place(h, {0, 0, 10}, {0, quarter, 0});  // the normal turns to (1, 0, 0) and drops behind
  Place(h, {0, 0, 10}, {quarter / 2, 0, 0});
  // The first object after the clear takes slots 0 to 2, so slot 3 is the first vertex of the
  // second one. Its normal tips to about (0, 0.707, -0.707), giving env_u 32768 and env_v 9598.
  const p3d::ScreenVertex& sv = S().vertices[3];
  Vec3 n = p3d::Transform({0, 0, -1}, p3d::RotationMatrix({quarter / 2, 0, 0}));
  EXPECT_EQ(sv.env_u, static_cast<int32_t>(32768.0f - n.x * 32767.0f));
  EXPECT_EQ(sv.env_v, static_cast<int32_t>(32768.0f - n.y * 32767.0f));
}

// Clamps only at the top, so callers pass values of 0 or more. The fraction is cut, not rounded:
// 0.45 x 255 = 114.75 gives 114.
uint8_t ExpectedByte(float c) { return c > 1 ? 255 : static_cast<uint8_t>(static_cast<int32_t>(c * 255.0f)); }

TEST_F(P3dScene, ADirectionalLightAgainstTheFaceAddsItsColourToTheAmbient) {
  ScriptAddr h = Load("t.3d", OneTriangle({0, 0, 0}, {0, 1, 0}, {1, 1, 0}).Bytes());
  ASSERT_NE(h, 0u);
  Material(h, 0, 0, 0);
  Call("p3d_env", {Bits(0.1f), Bits(0.2f), Bits(0.3f)});
  AddLight(0, {0.5f, 0.25f, 1.0f}, 0, 0, 0);  // travelling along +z, into the face
  AddLight(0, {1, 1, 1}, std::numbers::pi_v<float>, 0, 0);  // along -z: adds nothing
  AddLight(5, {1, 1, 1}, 0, 0, 0);  // no such type: adds nothing
  // The light of unknown type still takes a place in the list, even though it adds nothing to the
  // face.
  EXPECT_EQ(S().light_count, 3);
  ASSERT_EQ(Place(h, {0, 0, 10}), 1u);
  ASSERT_EQ(S().polygon_count, 1);
  const uint8_t* light = S().polygons[0].light;
  EXPECT_EQ(light[0], ExpectedByte(0.1f + 1.0f * 0.5f));
  EXPECT_EQ(light[1], ExpectedByte(0.2f + 1.0f * 0.25f));
  EXPECT_EQ(light[2], 255);
  EXPECT_EQ(light[0], 153);
  EXPECT_EQ(light[1], 114);
  Call("p3d_clear", {});
  EXPECT_EQ(S().light_count, 0);
}

TEST_F(P3dScene, AnObliqueLightScalesByTheCosine) {
  ScriptAddr h = Load("t.3d", OneTriangle({0, 0, 0}, {0, 1, 0}, {1, 1, 0}).Bytes());
  ASSERT_NE(h, 0u);
  // Mode 1 is lit per vertex, so the bytes are read from the vertices and not from the polygon as
  // in mode 0.
  Material(h, 0, 0, 1);
  const float a = 0.6f, b = -0.3f;
  AddLight(0, {1, 1, 1}, a, b, 0);
  ASSERT_EQ(Place(h, {0, 0, 10}), 1u);
  // d = (sin a cos b, -sin b, cos b cos a); n = (0, 0, -1); s = -d.z.
  float dz = std::cos(b) * std::cos(a);
  float s = 0.0f * (std::sin(a) * std::cos(b)) + 0.0f * -std::sin(b) + -1.0f * dz;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(S().vertices[k].light[0], ExpectedByte(-s)) << k;
}

TEST_F(P3dScene, LightsAreTurnedByTheViewMatrixInForceWhenAdded) {
  const float quarter = std::numbers::pi_v<float> / 2;
  SetView({0, 0, 0}, {0, quarter, 0});
  AddLight(0, {1, 1, 1}, 0, 0, 0);
  SetView({3, 4, 5}, {0, 0, 0});
  AddLight(1, {1, 1, 1}, 1, 2, 3);
  const p3d::Mat3 old_view = p3d::Transpose(p3d::RotationMatrix({0, quarter, 0}));
  // The second SetView must not touch a light already added. Under the old view +z turns to about
  // -x, whereas the new, unturned view would leave it at +z.
  Vec3 d = p3d::Transform({0, 0, 1}, old_view);
  EXPECT_EQ(S().lights[0].vector.x, d.x);
  EXPECT_EQ(S().lights[0].vector.z, d.z);
  // A light of type 1 has a position, so the camera position is subtracted as well: (1, 2, 3) -
  // (3, 4, 5).
  EXPECT_EQ(S().lights[1].vector.x, -2.0f);
  EXPECT_EQ(S().lights[1].vector.y, -2.0f);
  EXPECT_EQ(S().lights[1].vector.z, -2.0f);
  EXPECT_EQ(S().light_flags, 3u);
}

TEST_F(P3dScene, APointLightShadesTheFaceFromTheMeanOfItsVertices) {
  ScriptAddr h = Load("t.3d", OneTriangle({0, 0, 0}, {0, 3, 0}, {3, 3, 0}).Bytes());
  ASSERT_NE(h, 0u);
  Material(h, 0, 0, 0);
  AddLight(1, {0.8f, 0.8f, 0.8f}, 0, 0, 0);
  ASSERT_EQ(Place(h, {0, 0, 10}), 1u);
  ASSERT_EQ(S().polygon_count, 1);
  const float third = 0.33333334f;
  // The mean is (1, 2, 10) with length about 10.25, so the cosine is about 0.976 and the byte is
  // 199. Multiplying by the rounded third, not dividing by 3, keeps the last bits equal.
  Vec3 q{(0.0f + 0.0f + 3.0f) * third, (0.0f + 3.0f + 3.0f) * third, (10.0f + 10.0f + 10.0f) * third};
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  float s = 0.0f * (q.x / len) + 0.0f * (q.y / len) + -1.0f * (q.z / len);
  EXPECT_EQ(S().polygons[0].light[0], ExpectedByte(-s * 0.8f));
  EXPECT_EQ(S().vertices[2].view.x, 3.0f);
}

TEST_F(P3dScene, FullListsLeaveFurtherLightsAndObjectsOut) {
  for (int k = 0; k < 20; ++k) EXPECT_EQ(AddLight(0, {1, 1, 1}, 0, 0, 0), 1u);
  EXPECT_EQ(S().light_count, 16);
  ScriptAddr h = Load("t.3d", OneTriangle({0, 0, 0}, {0, 1, 0}, {1, 1, 0}).Bytes());
  ASSERT_NE(h, 0u);
  // 2730 triangles use 8190 vertices; one more would need 8193 and is left out whole, with neither
  // vertices nor a polygon added. Place still returns 1 for it.
  for (int k = 0; k < 2731; ++k) ASSERT_EQ(Place(h, {0, 0, 10}), 1u);
  EXPECT_EQ(S().vertex_base, 8190);
  EXPECT_EQ(S().polygon_count, 2730);
}

TEST_F(P3dScene, BadRecordAddressesAreRefused) {
  EXPECT_EQ(Call("p3d_view", {0, Vec({})}), 0u);
  // Only four bytes remain between this address and the end of the 32-bit range.
  EXPECT_EQ(Call("p3d_light", {0xfffffffcu, 0, 0, 0}), 0u);
  EXPECT_EQ(Call("p3d_material", {0, 0, 0}), 0u);
  EXPECT_EQ(S().light_count, 0);
}

// Scenes of wild numbers (huge, tiny, infinite and NaN positions, angles,
// focal lengths, colours and texture coordinates) are placed and rendered at
// every target depth without reading or writing outside any buffer.
TEST_F(P3dScene, WildScenesArePlacedAndRenderedSafely) {
  // The fixed seed makes the generator give the same sequence on each run, so a failing round can
  // be reproduced.
  std::mt19937 rnd(11);
  const float inf = std::numeric_limits<float>::infinity();
  const float wild[] = {0.0f, 1.0f, -1.0f, 1e-30f, 1e30f, -1e30f, 3e9f, -3e9f, 1e6f, inf, -inf,
                        std::numeric_limits<float>::quiet_NaN()};
  auto pick_wild = [&] { return wild[rnd() % std::size(wild)]; };
  // Half the draws are wild; the others are tenths from -10.0 to 9.9, so that some geometry gets
  // past culling and reaches the rasteriser.
  auto any = [&] { return rnd() % 2 ? pick_wild() : float(int(rnd() % 200) - 100) / 10.0f; };
  for (int round = 0; round < 300; ++round) {
    const int bpp = std::array{8, 16, 24, 32}[rnd() % 4];
    MakePlane(1, 1 + int(rnd() % 40), 1 + int(rnd() % 40), bpp);
    MakePlane(3, 1 + int(rnd() % 9), 1 + int(rnd() % 9), bpp);
    const float focal = rnd() % 3 ? (rnd() % 2 ? 1e9f : 50.0f + float(rnd() % 100)) : pick_wild();
    Call("p3d_init", {1, Bits(focal), Bits(rnd() % 3 ? 1.0f : pick_wild()), Bits(0)});
    ModelWriter w;
    w.Radius(rnd() % 3 ? 100.0f : pick_wild());
    const uint16_t nv = uint16_t(3 + rnd() % 6);
    for (int k = 0; k < nv; ++k) w.Vertex(any(), any(), any());
    for (int f = 0; f < 8; ++f) {
      // Vertex indices stay below nv, so the model itself is valid, but they may repeat and give
      // faces without area. The material index 0 to 6 matches the seven materials set below, one
      // for each mode.
      w.Tri(uint16_t(rnd() % nv), uint16_t(rnd() % nv), uint16_t(rnd() % nv), uint8_t(rnd() % 7),
            {any(), any(), any(), any(), any(), any()});
    }
    ScriptAddr h = Load("wild.3d", w.Bytes());
    ASSERT_NE(h, 0u);
    // Plane 3 is made anew each round, with a new size and the target's depth, so the texture is
    // fetched again.
    const uint32_t texture = Call("p3d_tex", {3});
    for (uint8_t mode = 0; mode < 7; ++mode) Material(h, mode, uint32_t(rnd()), mode, texture);
    Call("p3d_clear", {});
    SetView({any(), any(), any()}, {any(), any(), any()});
    Call("p3d_env", {Bits(any()), Bits(any()), Bits(any())});
    for (int l = 0; l < 3; ++l) AddLight(uint8_t(rnd() % 3), {any(), any(), any()}, any(), any(), any());
    for (int o = 0; o < 4; ++o) Place(h, {any(), any(), any() + 10}, {any(), any(), any()});
    // No pixels are compared. A stray access would show as a crash or through a memory checker.
    ASSERT_EQ(Call("p3d_render", {}), 1u);
  }
}

}  // namespace
}  // namespace qelm::test
