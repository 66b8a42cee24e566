// Seeds of the file readers: BMP files written by the runtime's BMP writer,
// DIFF images, packed archives from the tests' archive writer, compressed
// files from the runtime's compressor, MIDI songs from the tests' song
// writer, model files, INI files written by the runtime's INI writer.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image_files.h"
#include "graphics/plane.h"
#include "library/lzw.h"
#include "platform/ini_file.h"
#include "seed_writers.h"
#include "support/midi_song_writer.h"
#include "support/pack_archive_writer.h"
#include "support/sound_fixtures.h"

namespace qelm::fuzz {

namespace {

std::string TempPath(const std::string& name) {
  // The process id in the name keeps two runs at the same time from overwriting each other's file.
  return (std::filesystem::temp_directory_path() / ("qelm-seed-" + std::to_string(getpid()) + "-" + name)).string();
}

// Takes back what a writer that only knows paths has written. The inner block closes the stream
// before the file is removed; a file that cannot be opened gives an empty string.
std::string ReadAndRemove(const std::string& path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  return bytes;
}

std::string Bmp(int32_t width, int32_t height, int32_t bpp) {
  PlaneRef plane = NewPlane(width, height, bpp);
  if (!plane) return {};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = GetPlanePixelAddress(plane.get(), x, y);
      // Fills all bytes of a pixel with one value, whatever the depth: at x = 1, y = 2 it is 37 +
      // 22 = 0x3B, so a 16-bit pixel becomes 0x3B3B.
      if (p) std::memset(p, (x * 37 + y * 11) & 0xFF, static_cast<size_t>(bpp / 8));
    }
  const std::vector<uint8_t> bytes = EncodeBmp(*plane, nullptr);
  return std::string(bytes.begin(), bytes.end());
}

std::string Diff(int32_t bpp, int32_t right, int32_t bottom, const std::string& runs) {
  // The magic, eight zero bytes, the depth and four rectangle words make 32 bytes, after which the
  // runs follow unchanged.
  std::string d = "DIFF" + std::string(8, '\0') + test::Le32Bytes(static_cast<uint32_t>(bpp));
  for (int32_t v : {0, 0, right, bottom}) d += test::Le32Bytes(static_cast<uint32_t>(v));
  return d + runs;
}

std::string Compressed(const std::string& data) {
  const std::string path = TempPath("lzw");
  SaveCompressedFile(path.c_str(), reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
  return ReadAndRemove(path);
}

// Copies the bit pattern instead of converting the value: 1.5f is 0x3FC00000 and is stored as 00
// 00 C0 3F.
std::string Float(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return test::Le32Bytes(v);
}

// A tetrahedron: counts, radius, vertices, faces with texture corners.
std::string Model() {
  // Both counts must agree with the arrays below. The whole file is 8 bytes of head, 48 of
  // vertices and 4 x 31 of faces, 180 in all.
  std::string m = test::Le16Bytes(4) + test::Le16Bytes(4) + Float(1.5f);
  const float v[4][3] = {{0, 1, 0}, {-1, -1, 1}, {1, -1, 1}, {0, -1, -1}};
  for (const auto& p : v) m += Float(p[0]) + Float(p[1]) + Float(p[2]);
  const uint16_t f[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
  for (int i = 0; i < 4; ++i) {
    for (uint16_t k : f[i]) m += test::Le16Bytes(k);
    // Three corners of two coordinates each, from 0 to 1.25, so the last one lies beyond 1.
    for (int c = 0; c < 6; ++c) m += Float(0.25f * static_cast<float>(c));
    m += static_cast<char>(i);
  }
  return m;
}

std::string Ini() {
  const std::string path = TempPath("ini");
  IniWriteString(path, "General", "Width", "640");
  IniWriteString(path, "General", "Caption", "\"a title\"");
  IniWriteString(path, "Save", "Slot1", "0x1F");
  // Repeats the section in another case, which puts the writer's name matching to work; the value
  // has text after its number.
  IniWriteString(path, "save", "slot2", "-12 apples");
  return ReadAndRemove(path);
}

std::string Named(const std::string& member, const std::string& archive) {
  // The archive target takes the length byte modulo 64, so a member name must stay below 64
  // characters; "a.txt" gives the byte 5.
  return std::string(1, static_cast<char>(member.size())) + member + archive;
}

}  // namespace

std::vector<Seed> FileSeeds() {
  const std::string pack = test::BuildPackArchive(
      {{"a.txt", "hello archive"}, {"data\\b.dat", std::string(300, 'b')}, {"c.zeb", Compressed("packed text")}});
  const std::string song = test::MidiSongWriter().Tempo(0, 500000).Note(0, 0, 60, 96).Note(48, 9, 38, 12).Bytes(24);
  // Image seeds start with the mode, x and y bytes the target reads first. Mode 0 is a BMP; mode 3
  // has bit 0 set for DIFF and (3 >> 1) & 3 = 1, which picks the 16-bit plane to match the file.
  // Literals holding zero bytes are given with their length, as they would otherwise end at the
  // first zero. The folder seed asks with a slash for a member stored with a backslash.
  return {
      {"image", "plain8.bmp", std::string(3, '\0') + Bmp(7, 5, 8)},
      {"image", "plain16.bmp", std::string(3, '\0') + Bmp(6, 3, 16)},
      {"image", "plain24.bmp", std::string(3, '\0') + Bmp(5, 4, 24)},
      {"image", "plain32.bmp", std::string(3, '\0') + Bmp(3, 3, 32)},
      {"image", "runs8.dif", std::string("\x01\x02\x01", 3) + Diff(8, 4, 2, std::string("\x02\x00\x03\xA1\xA2\x00\x00\x00\x02\xB1\x00\x01", 12))},
      {"image", "runs16.dif", std::string("\x03\x00\x00", 3) + Diff(16, 2, 1, std::string("\x01\x00\x02\x34\x12\x00\x01", 7))},
      {"archive", "member.bin", Named("a.txt", pack)},
      {"archive", "folder.bin", Named("data/b.dat", pack)},
      {"archive", "compressed.bin", Named("c.zeb", pack)},
      {"lzw", "text.zeb", Compressed("the quick brown fox jumps over the lazy dog, the quick brown fox")},
      {"lzw", "runs.zeb", Compressed(std::string(5000, 'x') + std::string(3000, 'y'))},
      {"midi", "notes.mid", song},
      {"midi", "steady.mid", test::SteadySong(1)},
      {"model", "tetra.mdl", Model()},
      {"ini", "written.ini", Ini()},
      {"ini", "comments.ini", "; a comment\r\n[A]\r\nx = 1\r\n\r\n[ b ]\r\ny=\"two\"\r\nlone line\r\n"},
  };
}

}  // namespace qelm::fuzz
