// Placing a model in the frame: its vertices go to view space and the
// screen, the model is culled against the view, its vertices and faces are
// lit, and its visible faces join the frame's polygon list.
#include "effects/p3d/scene.h"

namespace qelm::p3d {

namespace {

// Screen coordinates use the whole 32-bit range, so a product of two of their
// differences needs up to 66 bits.
__extension__ typedef __int128 Wide;

// Values fixed for one P3dPlaceObject call, worked out once and shared by all its vertices and
// faces.
struct Placement {
  Mat3 to_view;
  Vec3 origin;  // the object's position in view space
  int32_t half_w, half_h;
  float focal, near_distance;
  bool point_light;
};

// Compares the model's radius with the four sides of the view at the depth of its origin. With f =
// 100, hw = 50, p.z = 10 and r = 1, it is outside once p.x is below -6 or above 6. Depth has no
// test of its own: p.z = -10 with p.x = 0 gives 100 < 500 and is culled too.
bool OutsideView(const Placement& pl, float r) {
  const Vec3 p = pl.origin;
  const float f = pl.focal, hw = static_cast<float>(pl.half_w), hh = static_cast<float>(pl.half_h);
  return f * (p.x + r) < -hw * p.z || hw * p.z < f * (p.x - r) || f * (p.y + r) < -hh * p.z ||
         f * (p.y - r) > hh * p.z;
}

void LightBytes(Vec3 c, uint8_t out[3]) {
  out[0] = LightByte(c.x);
  out[1] = LightByte(c.y);
  out[2] = LightByte(c.z);
}

void ProjectVertex(const Placement& pl, const ModelVertex& mv, ScreenVertex& sv) {
  Vec3 v = Add(Transform({mv.x, mv.y, mv.z}, pl.to_view), pl.origin);
  // Written as a negation so that a NaN depth is also marked. The other fields stay unset, which
  // holds because FaceVisible drops every face that has a marked corner; triangles are not cut at
  // the near distance.
  if (!(v.z >= pl.near_distance)) {
    sv.depth = kNearMark;
    return;
  }
  float i = 1.0f / v.z;
  sv.inverse_depth = i * 65536.0f;
  float s = i * pl.focal;
  // With v = (2, 1, 8), focal 128 and half sizes 160 and 120, s is 16 and the point lands at (192,
  // 104). y is subtracted because screen rows grow downward.
  sv.x = WrapAdd(TruncInt(v.x * s), pl.half_w);
  sv.y = WrapSub(pl.half_h, TruncInt(v.y * s));
  sv.depth = TruncInt(v.z * 65536.0f);
  if (pl.point_light) sv.view = v;
  if (!(mv.flags & (kFlagVertexLight | kFlagEnvCoords))) return;
  Vec3 n = Transform({mv.nx, mv.ny, mv.nz}, pl.to_view);
  if (mv.flags & kFlagVertexLight) LightBytes(P3dShade(n, v), sv.light);
  if (mv.flags & kFlagEnvCoords) {
    // Maps a normal component to a 16.16 texture coordinate: 1 gives 1, 0 gives 32768 (the
    // middle), -1 gives 65535.
    sv.env_u = TruncInt(32768.0f - n.x * 32767.0f);
    sv.env_v = TruncInt(32768.0f - n.y * 32767.0f);
  }
}

bool FaceVisible(const ScreenVertex* v[3], uint8_t flags, int32_t w, int32_t h) {
  for (int k = 0; k < 3; ++k) {
    if (v[k]->depth == kNearMark) return false;
  }
  if (!(flags & kFlagTwoSided)) {
    Wide x0 = v[0]->x, y0 = v[0]->y, x1 = v[1]->x, y1 = v[1]->y, x2 = v[2]->x, y2 = v[2]->y;
    // Keeps corners that run clockwise on screen: (0,0), (10,0), (10,10) give 100, and swapping
    // the last two gives -100. A zero area passes.
    if ((y2 - y1) * (x1 - x0) - (y1 - y0) * (x2 - x1) < 0) return false;
  }
  // Each flag needs just one corner on the inner side of its edge, so a face is dropped only when
  // all three lie beyond the same edge.
  bool right_of_left = false, below_top = false, left_of_right = false, above_bottom = false;
  for (int k = 0; k < 3; ++k) {
    right_of_left |= v[k]->x > 0;
    below_top |= v[k]->y > 0;
    left_of_right |= v[k]->x < w;
    above_bottom |= v[k]->y < h;
  }
  return right_of_left && below_top && left_of_right && above_bottom;
}

Vec3 MeanViewPosition(const ScreenVertex* v[3]) {
  const float third = 0.33333334f;
  return {(v[0]->view.x + v[1]->view.x + v[2]->view.x) * third,
          (v[0]->view.y + v[1]->view.y + v[2]->view.y) * third,
          (v[0]->view.z + v[1]->view.z + v[2]->view.z) * third};
}

void FillPolygon(const Placement& pl, const ModelFace& face, const ScreenVertex* v[3], Polygon& poly) {
  int32_t sum = WrapAdd(WrapAdd(v[0]->depth, v[1]->depth), v[2]->depth);
  // The depth sum orders faces as their mean would, without a division. Inversion reverses that
  // order: sums 100 and 200 become 2147483547 and 2147483447.
  poly.key = (face.flags & kFlagInvertedKey) ? WrapSub(0x7fffffff, sum) : sum;
  poly.mode = face.mode;
  poly.colour = face.colour;
  poly.light[0] = poly.light[1] = poly.light[2] = 0;
  if (face.flags & kFlagFaceLight) {
    Vec3 n = Transform({face.nx, face.ny, face.nz}, pl.to_view);
    // ProjectVertex stores view positions only when there is a point light; other lights ignore
    // the position, so zero serves.
    Vec3 q = pl.point_light ? MeanViewPosition(v) : Vec3{};
    LightBytes(P3dShade(n, q), poly.light);
  }
  poly.texture = face.texture;
  for (int k = 0; k < 6; ++k) poly.uv[k] = 0;
  if (face.flags & kFlagTextured) {
    for (int k = 0; k < 3; ++k) {
      bool env = face.flags & kFlagEnvCoords;
      poly.uv[2 * k] = env ? v[k]->env_u : face.uv[2 * k];
      poly.uv[2 * k + 1] = env ? v[k]->env_v : face.uv[2 * k + 1];
    }
  }
}

}  // namespace

int P3dPlaceObject(ScriptAddr handle, Vec3 position, Vec3 angles) {
  LiveModel m;
  if (!FindLiveModel(handle, m)) return 0;
  Scene& s = TheScene();
  const RenderTarget& t = TheTarget();
  Placement pl;
  // With row vectors the left matrix applies first: the object's own rotation, then the view's.
  pl.to_view = Multiply(RotationMatrix(angles), s.view);
  pl.origin = Transform(Sub(position, s.camera), s.view);
  pl.half_w = t.width / 2;
  pl.half_h = t.height / 2;
  pl.focal = t.focal;
  pl.near_distance = t.near_distance;
  // Lighting happens during placement, so lights added later do not affect this object.
  pl.point_light = (s.light_flags & 2) != 0;
  if (OutsideView(pl, m.record->radius)) return 1;

  const uint32_t nv = m.record->vertex_count, nf = m.record->face_count;
  // A model whose vertices do not fit in the frame's list is left out whole.
  if (nv > static_cast<uint32_t>(kMaxScreenVertices - s.vertex_base)) return 1;
  const size_t base = static_cast<size_t>(s.vertex_base);
  for (uint32_t k = 0; k < nv; ++k) ProjectVertex(pl, m.vertices[k], s.vertices[base + k]);

  // Unlike the vertex list, a full polygon list cuts the model short and keeps the faces already
  // added.
  for (uint32_t f = 0; f < nf && s.polygon_count < kMaxPolygons; ++f) {
    const ModelFace& face = m.faces[f];
    // Scripts may rewrite the face array: an index beyond the model is skipped.
    if (face.i[0] >= nv || face.i[1] >= nv || face.i[2] >= nv) continue;
    const ScreenVertex* v[3] = {&s.vertices[base + face.i[0]], &s.vertices[base + face.i[1]],
                                &s.vertices[base + face.i[2]]};
    if (!FaceVisible(v, face.flags, t.width, t.height)) continue;
    Polygon& poly = s.polygons[static_cast<size_t>(s.polygon_count++)];
    // Model indices become indices into the frame's shared vertex list: with base 100, corner 5 is
    // stored as 105.
    for (int k = 0; k < 3; ++k) poly.i[k] = static_cast<uint16_t>(base + face.i[k]);
    FillPolygon(pl, face, v, poly);
  }
  // Advanced only now, so the next model's vertices do not overwrite those the stored polygons
  // refer to.
  s.vertex_base += static_cast<int>(nv);
  return 1;
}

}  // namespace qelm::p3d
