// Shared set-up of the 3D renderer tests: a model-file writer, a data folder
// made current, and calls of the p3d builtins.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/p3d/scene.h"
#include "support/data_file_fixture.h"
#include "support/graphics_fixture.h"
#include "vm/builtins.h"

namespace qelm::test {

// Writes model files: counts, radius, vertices, faces, little-endian.
class ModelWriter {
 public:
  // One face as the file stores it: 3 * 2 + 6 * 4 + 1 = 31 bytes. Bytes() writes the fields one by
  // one, so padding in this struct never reaches the file.
  struct Face {
    uint16_t i0, i1, i2;
    float uv[6];
    uint8_t material;
  };

  ModelWriter& Radius(float r) {
    radius_ = r;
    return *this;
  }
  ModelWriter& Vertex(float x, float y, float z) {
    vertices_.push_back({x, y, z});
    return *this;
  }
  // Indices are not checked here, which lets tests write faces that name missing vertices. uv may
  // hold at most six values; a shorter list leaves the rest at 0.
  ModelWriter& Tri(uint16_t a, uint16_t b, uint16_t c, uint8_t material = 0,
                   std::initializer_list<float> uv = {0, 0, 0, 0, 0, 0}) {
    Face f{a, b, c, {}, material};
    int k = 0;
    for (float t : uv) f.uv[k++] = t;
    faces_.push_back(f);
    return *this;
  }
  // The counts written in the header (by default the real ones).
  ModelWriter& Counts(uint16_t nv, uint16_t nf) {
    nv_ = nv;
    nf_ = nf;
    // A separate flag is needed because 0 is itself a count a test may want in the header.
    counts_set_ = true;
    return *this;
  }

  // Builds the file anew on each call: 8 header bytes, 12 per vertex and 31 per face. Three
  // vertices and one face give 8 + 36 + 31 = 75 bytes. Counts() alters the header only, never the
  // amount of data that follows.
  std::string Bytes() const {
    std::string out;
    Word(out, counts_set_ ? nv_ : static_cast<uint16_t>(vertices_.size()));
    Word(out, counts_set_ ? nf_ : static_cast<uint16_t>(faces_.size()));
    Float(out, radius_);
    for (const auto& v : vertices_) {
      Float(out, v.x);
      Float(out, v.y);
      Float(out, v.z);
    }
    for (const Face& f : faces_) {
      Word(out, f.i0);
      Word(out, f.i1);
      Word(out, f.i2);
      for (float t : f.uv) Float(out, t);
      out.push_back(static_cast<char>(f.material));
    }
    return out;
  }

 private:
  static void Word(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 255));
    out.push_back(static_cast<char>(v >> 8));
  }
  // Copies the float in the host's byte order, which is the file's order on a little-endian
  // machine.
  static void Float(std::string& out, float f) {
    char b[4];
    std::memcpy(b, &f, 4);
    out.append(b, 4);
  }
  float radius_ = 100;
  std::vector<p3d::Vec3> vertices_;
  std::vector<Face> faces_;
  uint16_t nv_ = 0, nf_ = 0;
  bool counts_set_ = false;
};

// Builtin arguments are 32-bit words, so floats travel as their bit patterns.
inline uint32_t Bits(float f) { return FloatBits(f); }

class P3dTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // Makes the data folder current so that models can be loaded by bare file name.
    cwd_ = std::make_unique<ScopedCurrentDir>(dir_.path());
  }
  // The scene outlives a single test, so models, polygons, ambient light and view are reset here.
  // This comes before the base TearDown because the resets are builtin calls that put vectors into
  // script memory.
  void TearDown() override {
    p3d::P3dUninit();
    p3d::P3dClear();
    Call("p3d_env", {Bits(0), Bits(0), Bits(0)});
    SetView({0, 0, 0}, {0, 0, 0});
    cwd_.reset();
    GraphicsTest::TearDown();
  }

  // Writes a model file into the data folder and loads it.
  ScriptAddr Load(const std::string& name, const std::string& bytes) {
    WriteHostFile(dir_ / name, bytes);
    return Call("p3d_load", {PutString(name)});
  }
  ScriptAddr Vec(p3d::Vec3 v) {
    float f[3] = {v.x, v.y, v.z};
    return Put(f, sizeof f);
  }
  uint32_t SetView(p3d::Vec3 pos, p3d::Vec3 angles) { return Call("p3d_view", {Vec(pos), Vec(angles)}); }
  uint32_t Place(ScriptAddr model, p3d::Vec3 pos, p3d::Vec3 angles = {}) {
    return Call("p3d_setobj", {model, Vec(pos), Vec(angles)});
  }
  // Builds the 12-byte record: colour at 0, texture handle at 4, mode at 8, and zeros in the last
  // three bytes.
  uint32_t Material(ScriptAddr model, uint32_t id, uint32_t colour, uint8_t mode, uint32_t texture = 0) {
    uint8_t rec[12] = {};
    std::memcpy(rec, &colour, 4);
    std::memcpy(rec + 4, &texture, 4);
    rec[8] = mode;
    return Call("p3d_material", {model, id, Put(rec, sizeof rec)});
  }
  // The 16-byte record holds three colour floats and the type at byte 12; a, b and c go as
  // separate arguments.
  uint32_t AddLight(uint8_t type, p3d::Vec3 colour, float a, float b, float c) {
    uint8_t rec[16] = {};
    float f[3] = {colour.x, colour.y, colour.z};
    std::memcpy(rec, f, 12);
    rec[12] = type;
    return Call("p3d_light", {Put(rec, sizeof rec), Bits(a), Bits(b), Bits(c)});
  }
  uint32_t Init(uint32_t plane, float focal, float near_distance) {
    return Call("p3d_init", {plane, Bits(focal), Bits(near_distance), Bits(0)});
  }

  // A handle is the script address of the model's record. The reference reaches the live record,
  // so a test can also overwrite its fields.
  static p3d::ModelRecord& Record(ScriptAddr h) { return *Mem().As<p3d::ModelRecord>(h); }
  // Follows the array address stored in the record without checking k, so k must be below the
  // vertex count.
  static p3d::ModelVertex& VertexOf(ScriptAddr h, uint32_t k) {
    return *Mem().As<p3d::ModelVertex>(Record(h).vertices + k * sizeof(p3d::ModelVertex));
  }
  static p3d::ModelFace& FaceOf(ScriptAddr h, uint32_t k) {
    return *Mem().As<p3d::ModelFace>(Record(h).faces + k * sizeof(p3d::ModelFace));
  }

  DataDir dir_;

 private:
  // Declared after dir_, so it is destroyed first and the folder is no longer current when dir_
  // goes.
  std::unique_ptr<ScopedCurrentDir> cwd_;
};

}  // namespace qelm::test
