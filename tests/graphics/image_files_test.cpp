/*
 * Builds image and delta files byte by byte, runs them through the script calls gload, gsave,
 * dload and dcopy, and checks the resulting planes pixel by pixel. Bmp() and Diff() make the
 * bytes; the fixture writes them to a directory of its own for the running test, or Put() places
 * them in script memory for dcopy. Results are read back through GetPlane, RawPixel and getpixel,
 * or from the saved file. The builders do not validate their arguments, which lets the failure
 * tests describe impossible images with the same helpers. Most expected values rest on two layout
 * rules: rows are padded to 4 bytes and stored bottom row first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "graphics/image_files.h"
#include "graphics/plane_table.h"
#include "support/error_capture.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;
using Bytes = std::vector<uint8_t>;

// Appends the value low byte first, whatever the host's byte order: 0x010203 becomes 03 02 01 00.
// As a colour table entry that is blue, green, red and a zero byte.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Keeps the low 16 bits only; higher bits of v are dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A 40-byte header; the file header is added when `file_header` is set.
Bytes Bmp(int32_t w, int32_t h, int bpp, uint32_t image_size, uint32_t colors,
          const Bytes& palette, const Bytes& pixels, bool file_header = true,
          uint32_t header_size = 40) {
  // The fields must be appended in exactly this order, since tests later patch them by offset:
  // inside the 40-byte header, planes is at 12, compression at 16, image size at 20, resolutions
  // at 24 and 28, colours used at 32 and colours important at 36. With a file header in front, add
  // 14.
  Bytes b;
  if (file_header) {
    b.push_back('B');
    b.push_back('M');
    // The file-size field stays 0, so the tests that load such files also show that loading does
    // not depend on it.
    Put32(b, 0);
    Put32(b, 0);
    // Offset of the pixels from the start of the file. Four palette entries give 14 + 40 + 16 =
    // 70. A caller that inserts bytes before the pixels has to patch this field at byte 10.
    Put32(b, 14 + header_size + static_cast<uint32_t>(palette.size()));
  }
  Put32(b, header_size);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bpp));
  Put32(b, 0);
  Put32(b, image_size);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, colors);
  Put32(b, colors);
  // Zeroes fill a header longer than 40 bytes, for instance 68 of them for a size of 108. A
  // header_size below 40 would cut off fields already written, which is why core headers are put
  // together by hand in the tests.
  b.resize(b.size() + header_size - 40, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Gives each test a temporary directory that exists from SetUp to TearDown, and wraps the file
// traffic. Files may be rewritten under the same name within one test.
class ImageFiles : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // The test's name is part of the directory name, so two tests of this fixture do not share
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("qelm_images_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    GraphicsTest::TearDown();
  }
  std::string Write(const char* name, const Bytes& b) {
    std::string path = (dir_ / name).string();
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before the path is handed to a loader.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
    return path;
  }
  Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so a failed save shows up in the
    // caller's size check.
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // n is either a plane number or the script address of a 32-bit slot that receives the number
  // chosen by the call. The path is first placed in script memory, as a script would pass it.
  uint32_t Load(uint32_t n, const std::string& path) { return Call("gload", {n, PutString(path)}); }

  std::filesystem::path dir_;
};

TEST_F(ImageFiles, LoadsWithAndWithoutFileHeader) {
  // 2 x 2 at 8 bits: rows of 4 bytes, bottom row first.
  Bytes pal(4 * 4, 0);
  // An entry is 4 bytes in the order blue, green, red, unused, so red of entry 2 is byte 4 * 2 + 2
  // = 10.
  pal[4 * 2 + 2] = 0xFF;  // entry 2 red
  Bytes pixels = {1, 2, 0, 0, 3, 0, 0, 0};
  for (bool file_header : {true, false}) {
    std::string path = Write("a.bmp", Bmp(2, 2, 8, 0, 4, pal, pixels, file_header));
    ASSERT_EQ(Load(3, path), 1u) << file_header;
    Plane* p = GetPlane(3);
    EXPECT_EQ(p->palette_size, 4u);
    EXPECT_EQ(RawPixel(p, 0, 1), 1u);
    EXPECT_EQ(RawPixel(p, 1, 1), 2u);
    EXPECT_EQ(RawPixel(p, 0, 0), 3u);
    // getpixel goes through the colour table: pixel (1, 1) holds index 2, whose entry is red.
    // RawPixel gives the index itself.
    EXPECT_EQ(Call("getpixel", {3, 1, 1}), 0xFF0000u);
    EXPECT_EQ(p->name, path);
  }
}

TEST_F(ImageFiles, ImageSizeFieldZeroOrLarger) {
  Bytes pixels = {1, 2, 3, 4, 5, 6, 0, 0};  // one 24-bit row of 2 pixels
  std::string zero = Write("z.bmp", Bmp(2, 1, 24, 0, 0, {}, pixels));
  ASSERT_EQ(Load(1, zero), 1u);
  // The second pixel's bytes 4, 5, 6 read low byte first give 0x060504. Had the loader taken the 0
  // in the size field literally, no pixel data would have arrived.
  EXPECT_EQ(RawPixel(GetPlane(1), 1, 0), 0x060504u);
  std::string larger = Write("l.bmp", Bmp(2, 1, 24, 4096, 0, {}, pixels));
  ASSERT_EQ(Load(2, larger), 1u);
  EXPECT_EQ(RawPixel(GetPlane(2), 0, 0), 0x030201u);
}

// The header's image-size field after loading: the computed size replaces
// 0 and larger values; a smaller one stays, and only that many bytes of
// pixel data are read.
TEST_F(ImageFiles, ImageSizeFieldAfterLoading) {
  // 4 x 2 at 24 bits: rows of 12 bytes, 24 computed.
  Bytes pixels(24);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
  // Bytes count up from 1, so the top row, which starts at byte 12 of the data, begins with 0D 0E
  // 0F. A field of 12 covers the bottom row alone, and the top row's first pixel is then expected
  // to be 0.
  const struct {
    uint32_t field, shown;
    uint32_t top_left;  // the second row in the file is the top row
  } cases[] = {{0, 24, 0x0F0E0Du}, {24, 24, 0x0F0E0Du}, {4096, 24, 0x0F0E0Du}, {12, 12, 0u}};
  for (const auto& c : cases) {
    ASSERT_EQ(Load(6, Write("s.bmp", Bmp(4, 2, 24, c.field, 0, {}, pixels))), 1u) << c.field;
    const Plane* p = GetPlane(6);
    uint32_t shown = 0;
    std::memcpy(&shown, p->header + 20, 4);
    EXPECT_EQ(shown, c.shown) << c.field;
    EXPECT_EQ(RawPixel(p, 0, 1), 0x030201u) << c.field;
    EXPECT_EQ(RawPixel(p, 0, 0), c.top_left) << c.field;
  }
}

// Colour tables longer than a plane holds: the entries an 8-bit plane can
// hold are kept, none at 16 bits and more, and the pixels are found at the
// file's pixel offset (or right behind the whole table without a file header).
TEST_F(ImageFiles, LongColourTablesAreCut) {
  const uint32_t kEntries = 300;
  Bytes pal;
  // The product is taken before the mask, which keeps the unused fourth byte 0. It first matters
  // at entry 255, where 0x010203 * 255 = 0x010100FD becomes 0x0100FD.
  for (uint32_t i = 0; i < kEntries; ++i) Put32(pal, 0x010203u * i & 0xFFFFFFu);
  const struct {
    const char* name;
    int bpp;
    bool file_header;
    uint32_t gap;  // bytes between the table and the pixels
  } cases[] = {{"8", 8, true, 0}, {"8 bare", 8, false, 0}, {"8 gap", 8, true, 10},
               {"24", 24, true, 0}, {"24 bare", 24, false, 0}, {"32 gap", 32, true, 6}};
  for (const auto& c : cases) {
    const Bytes pixels = c.bpp == 8 ? Bytes{7, 255, 0, 0} : c.bpp == 24 ? Bytes{1, 2, 3, 4, 5, 6, 0, 0}
                                                                        : Bytes{1, 2, 3, 0, 4, 5, 6, 0};
    Bytes b = Bmp(2, 1, c.bpp, 0, kEntries, pal, {}, c.file_header);
    // Filler of 0xEE makes a loader that ignores the pixel offset read wrong pixels. The gap needs
    // a file header, since a bare file has no offset field to announce it.
    b.insert(b.end(), c.gap, 0xEE);
    b.insert(b.end(), pixels.begin(), pixels.end());
    if (c.file_header) {
      // Bmp() computed the offset without the gap. For "8 gap" it wrote 14 + 40 + 1200 = 1254, and
      // the real start is 1264.
      const uint32_t offset = static_cast<uint32_t>(b.size() - pixels.size());
      std::memcpy(&b[10], &offset, 4);
    }
    ASSERT_EQ(Load(7, Write("t.bmp", b)), 1u) << c.name;
    const Plane* p = GetPlane(7);
    if (c.bpp == 8) {
      EXPECT_EQ(p->palette_size, 256u) << c.name;
      for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(p->Palette()[i], 0x010203u * i & 0xFFFFFFu) << c.name << " " << i;
      EXPECT_EQ(RawPixel(p, 0, 0), 7u) << c.name;
      // Index 255 refers to the last entry that survives the cut from 300 to 256.
      EXPECT_EQ(RawPixel(p, 1, 0), 255u) << c.name;
    } else {
      EXPECT_EQ(p->palette_size, 0u) << c.name;
      EXPECT_EQ(RawPixel(p, 0, 0), 0x030201u) << c.name;
      EXPECT_EQ(RawPixel(p, 1, 0), 0x060504u) << c.name;
    }
  }
}

// A loaded plane's 40-byte header is the file's: planes, both resolutions
// and colours important stay as the file gives them; a core header's
// conversion gives resolutions 0 and colours important by bit count.
TEST_F(ImageFiles, LoadedHeaderKeepsTheFilesFields) {
  auto field32 = [](const Plane* p, int at) {
    uint32_t v = 0;
    std::memcpy(&v, p->header + at, 4);
    return v;
  };
  Bytes b = Bmp(2, 1, 24, 0, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0});
  // Takes offsets within the 40-byte header and adds the 14 bytes of file header. It changes b in
  // place, so the patches must come before Write.
  const auto patch32 = [&b](int at, uint32_t v) { std::memcpy(&b[14 + at], &v, 4); };
  b[14 + 12] = 2;
  patch32(24, 2835);
  patch32(28, 3780);
  patch32(36, 7);
  ASSERT_EQ(Load(5, Write("h.bmp", b)), 1u);
  const Plane* p = GetPlane(5);
  EXPECT_EQ(p->header[12] | p->header[13] << 8, 2);
  EXPECT_EQ(field32(p, 24), 2835u);
  EXPECT_EQ(field32(p, 28), 3780u);
  EXPECT_EQ(field32(p, 32), 0u);
  EXPECT_EQ(field32(p, 36), 7u);

  // A core header is 12 bytes with 16-bit width and height, and its colour entries are 3 bytes.
  // The pixel offset is therefore 14 + 12 + 2 * 3 = 32.
  Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0};
  Put32(core, 12);
  Put16(core, 3);
  Put16(core, 1);
  Put16(core, 1);
  Put16(core, 1);
  core.insert(core.end(), {0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0, 0, 0});
  ASSERT_EQ(Load(5, Write("c.bmp", core)), 1u);
  // The second load goes to the same plane number, so the pointer is looked up again instead of
  // reusing the one from the first load.
  p = GetPlane(5);
  EXPECT_EQ(p->header[12] | p->header[13] << 8, 1);
  EXPECT_EQ(field32(p, 24), 0u);
  EXPECT_EQ(field32(p, 28), 0u);
  // One bit per pixel means two colours, and the conversion puts 2 in both colour count fields.
  EXPECT_EQ(field32(p, 32), 2u);
  EXPECT_EQ(field32(p, 36), 2u);
}

TEST_F(ImageFiles, CoreHeader) {
  Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0};
  Put32(b, 12);
  Put16(b, 3);
  Put16(b, 1);
  Put16(b, 1);
  Put16(b, 1);
  b.insert(b.end(), {0, 0, 0, 0x10, 0x20, 0x30});  // black, then B 10 G 20 R 30
  b.insert(b.end(), {0x40, 0, 0, 0});              // pixels 0, 1, 0
  ASSERT_EQ(Load(4, Write("c.bmp", b)), 1u);
  // 0x40 is 0100 0000 and the highest bit is the leftmost pixel, so x = 1 has index 1. Its bytes
  // 10 20 30 are blue, green, red, which getpixel returns as 0x302010.
  EXPECT_EQ(Call("getpixel", {4, 1, 0}), 0x302010u);
  EXPECT_EQ(Call("getpixel", {4, 0, 0}), 0u);
  EXPECT_EQ(GetPlane(4)->palette_size, 2u);
}

TEST_F(ImageFiles, BadFilesFailWithMessage) {
  Bytes row = {1, 2, 3, 0};
  // Most cases break one rule each. "shortpal" announces 256 entries, 1024 bytes, but has 40 and a
  // row; "shortpix" needs 64 * 192 = 12288 bytes of pixels and has 4; the byte size of "huge" does
  // not fit in 32 bits.
  struct Case { const char* name; Bytes bytes; } cases[] = {
      {"v4.bmp", Bmp(1, 1, 24, 0, 0, {}, row, true, 108)},
      {"v5.bmp", Bmp(1, 1, 24, 0, 0, {}, row, true, 124)},
      {"bpp.bmp", Bmp(1, 1, 7, 0, 0, {}, row)},
      {"colors.bmp", Bmp(1, 1, 8, 0, 100000, {}, row)},
      {"shortpal.bmp", Bmp(1, 1, 8, 0, 256, Bytes(40, 0), row)},
      {"shortpix.bmp", Bmp(64, 64, 24, 0, 0, {}, row)},
      {"negheight.bmp", Bmp(1, -1, 24, 0, 0, {}, row)},
      {"huge.bmp", Bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, {}, row)},
      {"empty.bmp", Bytes{}},
  };
  test::ErrorCapture errors(1);
  for (const auto& c : cases) {
    std::string path = Write(c.name, c.bytes);
    EXPECT_EQ(Load(5, path), 0u) << c.name;
    // A refused file must leave the plane number unused, not a half-filled plane behind.
    EXPECT_EQ(GetPlane(5), nullptr) << c.name;
    auto texts = errors.Texts();
    // One message for each failed load; the count stays 1 in each round and does not add up over
    // the cases.
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0], "LoadPlane : 画像ファイルの読み込みに失敗しました。\nFile : " + path);
  }
  Bytes compressed = Bmp(1, 1, 8, 0, 0, Bytes(1024, 0), row);
  // Low byte of the compression field. The full 1024-byte table and the complete row leave
  // compression as the only reason to refuse this file.
  compressed[14 + 16] = 1;
  EXPECT_EQ(Load(5, Write("rle.bmp", compressed)), 0u);
  EXPECT_EQ(Load(5, (dir_ / "missing.bmp").string()), 0u);
}

TEST_F(ImageFiles, LoadWithAddressWritesNumber) {
  std::string path = Write("a.bmp", Bmp(1, 1, 24, 0, 0, {}, {1, 2, 3, 0}));
  ScriptAddr slot = Block(4);
  ASSERT_EQ(Load(slot, path), 1u);
  uint32_t n = 0;
  Mem().Read32(slot, n);
  // With no plane loaded yet, the number picked for the slot is 1023.
  EXPECT_EQ(n, 1023u);
  EXPECT_NE(GetPlane(1023), nullptr);
  EXPECT_EQ(Load(0xFFFFFFF0u, path), 0u);
}

TEST_F(ImageFiles, SaveWritesExactBytes) {
  Plane* p = MakePlane(2, 5, 4, 24);
  // All three colour bytes of a pixel are y * 16 + x, so pixel (1, 2) is 21 21 21 and a misplaced
  // row or column is visible in the bytes.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) PutPixel(p, x, y, uint32_t(y * 16 + x) * 0x010101u);
  std::string path = (dir_ / "out.bmp").string();
  // Right and bottom are exclusive: 1..4 by 1..3 is 3 x 2 pixels. A row is 9 bytes padded to 12,
  // giving 24 bytes of pixels and a file of 78.
  ASSERT_EQ(Call("gsave", {PutString(path), 2, PutRect(1, 1, 4, 3)}), 1u);
  Bytes b = Read(path);
  ASSERT_EQ(b.size(), 54u + 24u);
  Bytes want = {'B', 'M'};
  Put32(want, 78);
  Put32(want, 0);
  Put32(want, 54);
  Put32(want, 40);
  Put32(want, 3);
  Put32(want, 2);
  Put16(want, 1);
  Put16(want, 24);
  Put32(want, 0);
  Put32(want, 24);
  Put32(want, 0);
  Put32(want, 0);
  Put32(want, 0);
  Put32(want, 0);
  // Source rows 2 and then 1, because the bottom row of the rectangle comes first in the file.
  for (int y : {2, 1}) {
    for (int x = 1; x < 4; ++x)
      for (int c = 0; c < 3; ++c) want.push_back(static_cast<uint8_t>(y * 16 + x));
    want.insert(want.end(), 3, 0);
  }
  EXPECT_EQ(b, want);
  // Saved and loaded back: same pixels, same colour table.
  Plane* p8 = MakePlane(3, 3, 2, 8);
  PutPixel(p8, 2, 1, 0xE3);
  std::string path8 = (dir_ / "p8.bmp").string();
  ASSERT_EQ(Call("gsave", {PutString(path8), 3, 0}), 1u);
  // A rectangle of 0 saves the whole plane. The 8-bit file carries all 256 entries, 1024 bytes,
  // and two rows of 3 pixels padded to 4.
  EXPECT_EQ(Read(path8).size(), 54u + 1024u + 8u);
  ASSERT_EQ(Load(4, path8), 1u);
  EXPECT_EQ(RawPixel(GetPlane(4), 2, 1), 0xE3u);
  EXPECT_EQ(GetPlane(4)->Palette()[0xE3], p8->Palette()[0xE3]);

  EXPECT_EQ(Call("gsave", {PutString(path), 2, PutRect(10, 10, 20, 20)}), 0u);
  EXPECT_EQ(Call("gsave", {PutString(path), 9, 0}), 0u);
  // Capturing starts after the two refused saves above, so the single expected text belongs to the
  // path whose directories do not exist.
  test::ErrorCapture errors(2);
  std::string bad = (dir_ / "no" / "such" / "dir.bmp").string();
  EXPECT_EQ(Call("gsave", {PutString(bad), 2, 0}), 0u);
  auto texts = errors.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "SavePlane : '" + bad + "' ファイルの作成に失敗しました。");
}

// Lays out a 32-byte header, with the depth at 12 and the rectangle at 16, followed by the stream.
// In the streams, a nonzero byte skips that many pixels; 0 introduces a code, where 0 goes to the
// next row, 1 ends the stream, and n from 2 up is followed by n - 1 literal pixels.
Bytes Diff(int bpp, int32_t l, int32_t t, int32_t r, int32_t b, const Bytes& stream) {
  Bytes d = {'D', 'I', 'F', 'F'};
  d.resize(12, 0);
  Put32(d, static_cast<uint32_t>(bpp));
  for (int32_t v : {l, t, r, b}) Put32(d, static_cast<uint32_t>(v));
  d.insert(d.end(), stream.begin(), stream.end());
  return d;
}

TEST_F(ImageFiles, DiffAppliesRuns) {
  Plane* p = MakePlane(1, 32, 32, 8);
  // Reads as: skip 2, two pixels A1 A2, next row, one pixel B1, end. Placed at (10, 20), they land
  // on (12, 20), (13, 20) and (10, 21).
  Bytes d = Diff(8, 0, 0, 4, 2, {2, 0, 3, 0xA1, 0xA2, 0, 0, 0, 2, 0xB1, 0, 1});
  ScriptAddr rect = Block(16);
  ASSERT_EQ(Call("dcopy", {1, 10, 20, Put(d.data(), uint32_t(d.size())), rect}), 1u);
  EXPECT_EQ(RawPixel(p, 12, 20), 0xA1u);
  EXPECT_EQ(RawPixel(p, 13, 20), 0xA2u);
  EXPECT_EQ(RawPixel(p, 10, 21), 0xB1u);
  EXPECT_EQ(RawPixel(p, 11, 20), 0u);
  int32_t r[4];
  Mem().ReadRaw(rect, r, 16);
  // The output rectangle is the one from the delta's header, not moved by the destination (10,
  // 20).
  EXPECT_EQ(r[2], 4);
  EXPECT_EQ(r[3], 2);

  Plane* p16 = MakePlane(2, 8, 8, 16);
  // Skips and runs count pixels, not bytes: the run code 2 means one pixel, which takes two bytes
  // at 16 bits, low byte first.
  Bytes d16 = Diff(16, 0, 0, 2, 1, {1, 0, 2, 0x34, 0x12, 0, 1});
  std::string path = Write("d.dif", d16);
  ASSERT_EQ(Call("dload", {2, 3, 4, PutString(path), 0}), 1u);
  EXPECT_EQ(RawPixel(p16, 4, 4), 0x1234u);
}

// Pixels of 1 and 4 bits take no whole byte: a delta of that depth runs its
// stream over a plane of the same depth without changing a byte and succeeds.
TEST_F(ImageFiles, DiffOnPlanesBelowOneBytePerPixelChangesNothing) {
  for (int bpp : {1, 4}) {
    Plane* p = MakePlane(1, 16, 4, bpp);
    std::memset(p->pixels, 0x5A, p->ImageBytes());
    const Bytes before(p->pixels, p->pixels + p->ImageBytes());
    // The runs of 2 and 1 pixels are followed by no data bytes at this depth. Data bytes put here
    // would be read as further codes.
    Bytes d = Diff(bpp, 0, 0, 4, 2, {2, 0, 3, 0, 0, 0, 2, 0, 1});
    ScriptAddr rect = Block(16);
    EXPECT_EQ(Call("dcopy", {1, 10, 1, Put(d.data(), uint32_t(d.size())), rect}), 1u) << bpp;
    EXPECT_EQ(Bytes(p->pixels, p->pixels + p->ImageBytes()), before) << bpp;
    int32_t r[4];
    Mem().ReadRaw(rect, r, 16);
    EXPECT_EQ(r[2], 4) << bpp;
    EXPECT_EQ(r[3], 2) << bpp;
    std::string path = Write("low.dif", d);
    EXPECT_EQ(Call("dload", {1, 10, 1, PutString(path), 0}), 1u) << bpp;
    // The rectangle is 4 wide, so 13 + 4 = 17 exceeds the width of 16, while 10 + 4 above fits.
    EXPECT_EQ(Call("dcopy", {1, 13, 1, Put(d.data(), uint32_t(d.size())), 0}), 0u) << bpp;  // beyond the plane
  }
}

TEST_F(ImageFiles, DiffRefusalsAndBrokenStreams) {
  Plane* p = MakePlane(1, 16, 16, 8);
  // dcopy is given an address but no length, so a stream in memory has to contain its end code.
  // The truncated streams below go through dload, where the file's size sets the end.
  auto dcopy = [&](int32_t x, int32_t y, const Bytes& d) {
    return Call("dcopy", {1, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                          Put(d.data(), uint32_t(d.size())), 0});
  };
  Bytes good = Diff(8, 0, 0, 2, 1, {0, 3, 7, 7, 0, 1});
  EXPECT_EQ(dcopy(-1, 0, good), 0u);
  // A negative position refuses the whole delta; the part that would fall inside the plane is not
  // drawn.
  EXPECT_EQ(RawPixel(p, 0, 0), 0u);
  EXPECT_EQ(dcopy(15, 0, good), 0u);                        // rectangle beyond the plane
  EXPECT_EQ(dcopy(0, 0, Diff(16, 0, 0, 2, 1, {0, 1})), 0u);  // depth differs
  EXPECT_EQ(dcopy(0, 0, Diff(8, 0, 0, 0, 1, {0, 1})), 0u);   // empty rectangle
  Bytes magic = good;
  magic[0] = 'X';
  EXPECT_EQ(dcopy(0, 0, magic), 0u);
  // A literal run leaving the rectangle stops the stream before it writes.
  EXPECT_EQ(dcopy(0, 0, Diff(8, 0, 0, 2, 1, {1, 0, 3, 9, 9, 0, 1})), 0u);
  EXPECT_EQ(RawPixel(p, 1, 0), 0u);
  // The skip of 1 and the run of 2 would reach x = 2 in a rectangle 2 wide. The run is dropped
  // whole, including the pixel at x = 1 that would still fit.
  EXPECT_EQ(RawPixel(p, 2, 0), 0u);
  // Rows past the rectangle's bottom are not written either.
  EXPECT_EQ(dcopy(0, 0, Diff(8, 0, 0, 2, 1, {0, 0, 0, 2, 9, 0, 1})), 0u);
  EXPECT_EQ(RawPixel(p, 0, 1), 0u);
  // A stream ending before its end code, or inside a literal run, in a file.
  std::string cut = Write("cut.dif", Diff(8, 0, 0, 2, 1, {0, 3, 5}));
  EXPECT_EQ(Call("dload", {1, 0, 0, PutString(cut), 0}), 0u);
  std::string open = Write("open.dif", Diff(8, 0, 0, 2, 1, {0, 2, 5}));
  EXPECT_EQ(Call("dload", {1, 0, 0, PutString(open), 0}), 0u);
  // A failed dload does not restore the plane, so a caller must expect partly drawn content after
  // a result of 0.
  EXPECT_EQ(RawPixel(p, 0, 0), 5u);  // drawn up to where the data ended
  std::string header_only = Write("short.dif", Bytes{'D', 'I', 'F', 'F', 0});
  EXPECT_EQ(Call("dload", {1, 0, 0, PutString(header_only), 0}), 0u);
  EXPECT_EQ(Call("dcopy", {1, 0, 0, 0, 0}), 0u);
}

}  // namespace
}  // namespace qelm
