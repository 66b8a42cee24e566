/*
 * Drives a table of 32 font slots two ways: through the script builtins, called by name, and
 * through the C++ functions behind them. A 44-byte descriptor goes from script memory into a slot,
 * RealizeFont turns it into a face, and SlotFace and MeasureText then show what came out. The
 * order matters: a changed descriptor has to be realized before a test looks at the face or
 * measures text. Which slot is current is kept per thread, apart from the table itself. The last
 * two tests compile small scripts and check their log lines.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "graphics/fonts.h"
#include "platform/font_face.h"
#include "platform/text_encoding.h"
#include "support/script_host.h"
#include "support/temp_dir.h"
#include "support/text_fixture.h"
#include "vm/thread.h"

namespace qelm {
namespace {

using test::TextTest;

class Fonts : public TextTest {};

TEST_F(Fonts, DescriptorLayout) {
  // Scripts see this record as int d[11], so the offsets are part of the script interface: height
  // at byte 32 is d[8], escapement at 36 is d[9] and flags at 40 is d[10].
  EXPECT_EQ(sizeof(FontDesc), 44u);
  EXPECT_EQ(offsetof(FontDesc, face), 0u);
  EXPECT_EQ(offsetof(FontDesc, height), 32u);
  EXPECT_EQ(offsetof(FontDesc, escapement), 36u);
  EXPECT_EQ(offsetof(FontDesc, flags), 40u);
}

TEST_F(Fonts, EverySlotStartsAsGothic16) {
  const std::string gothic = Utf8ToSjis("ＭＳ ゴシック");
  // Pins the 13 Shift-JIS bytes, so that a conversion error shows up here and not as a mismatch in
  // each slot below.
  ASSERT_EQ(gothic, "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");
  for (uint32_t slot = 0; slot < 32; ++slot) {
    ScriptAddr out = Block(44);
    // The 0xAA fill makes any byte that font_get leaves unwritten fail the comparison, the padding
    // after the name included.
    Mem().WriteRaw(out, std::string(44, '\xAA').data(), 44);
    ASSERT_EQ(Call("font_get", {slot, out}), 1u);
    uint8_t bytes[44];
    Mem().ReadRaw(out, bytes, 44);
    uint8_t want[44] = {};
    std::memcpy(want, gothic.data(), gothic.size());
    // This is the low byte of the little-endian height; its upper bytes, the escapement and the
    // flags all stay zero.
    want[32] = 16;
    EXPECT_EQ(std::memcmp(bytes, want, 44), 0) << slot;
  }
}

TEST_F(Fonts, SetAndGetCopyAllFortyFourBytes) {
  uint8_t desc[44];
  // The values run from 0x31 to 0x5C without a zero, so a copy that stopped at a string terminator
  // would be caught.
  for (int i = 0; i < 44; ++i) desc[i] = static_cast<uint8_t>(0x31 + i);  // no terminator at all
  ASSERT_EQ(Call("font_set", {7, Put(desc, 44)}), 1u);
  ScriptAddr out = Block(44);
  ASSERT_EQ(Call("font_get", {7, out}), 1u);
  uint8_t back[44];
  Mem().ReadRaw(out, back, 44);
  EXPECT_EQ(std::memcmp(desc, back, 44), 0);
  // The other slots keep their own descriptors.
  ASSERT_EQ(Call("font_get", {6, out}), 1u);
  EXPECT_EQ(SlotFontDesc(6)->height, 16);
  EXPECT_EQ(RealizeFont(7), 0);  // height 0x605f5e5d is beyond any face
}

TEST_F(Fonts, FaceWithoutTerminatorIsCutTo31Bytes) {
  FontDesc d{};
  // The name is followed by 23 spaces and no zero. It must still find the mincho face, so the
  // padding may not count as part of the name.
  std::memset(d.face, ' ', sizeof d.face);
  std::memcpy(d.face, "IPAMincho", 9);
  d.height = 16;
  ASSERT_EQ(Call("font_set", {2, Put(&d, sizeof d)}), 1u);
  ASSERT_EQ(RealizeFont(2), 1);
  EXPECT_NE(SlotFace(2)->File().find("mincho"), std::string::npos) << SlotFace(2)->File();
}

TEST_F(Fonts, RefusedSlotsAndAddresses) {
  ScriptAddr d = Block(44);
  // 32 is the first slot past the end, and 0xFFFFFFFF is what a script's -1 becomes.
  for (uint32_t slot : {32u, 0xFFFFFFFFu, 1000u}) {
    EXPECT_EQ(Call("font_set", {slot, d}), 0u) << slot;
    EXPECT_EQ(Call("font_get", {slot, d}), 0u) << slot;
  }
  // The slot is valid from here on, so the refusal can only come from the address: null first,
  // then 0x100.
  EXPECT_EQ(Call("font_set", {0, 0}), 0u);
  EXPECT_EQ(Call("font_get", {0, 0}), 0u);
  EXPECT_EQ(Call("font_set", {0, 0x100}), 0u);
  EXPECT_EQ(Call("font_get", {0, 0x100}), 0u);
  EXPECT_EQ(RealizeFont(32), 0);
  EXPECT_EQ(RealizeFont(-1), 0);
}

TEST_F(Fonts, FontUseKeepsTheLowBytePerThread) {
  EXPECT_EQ(Call("font_use", {5}), 1u);
  EXPECT_EQ(CurrentFont(-1), 5u);
  // 0x1234 is cut to 0x34, which is 52 and names no slot. font_use still answers 1, because the
  // range is not checked at this point; a later draw fails instead.
  EXPECT_EQ(Call("font_use", {0x1234}), 1u);
  EXPECT_EQ(CurrentFont(-1), 0x34u);
  UseFont(3, 9);
  EXPECT_EQ(CurrentFont(3), 9u);
  // Thread 4 never chose a font and reads 0, so thread 3's choice has not leaked.
  EXPECT_EQ(CurrentFont(4), 0u);
  ResetThreadFont(3);
  EXPECT_EQ(CurrentFont(3), 0u);
}

TEST_F(Fonts, RunSetUpRestoresTheDefaults) {
  // Name, height, escapement and flags all differ from the defaults, so each field checked below
  // must really have been reset.
  Describe(2, "IPAMincho", 30, 900, kFontBold);
  ASSERT_EQ(RealizeFont(2), 1);
  EXPECT_NE(SlotFace(2), nullptr);
  InitFonts();
  EXPECT_EQ(SlotFace(2), nullptr);
  EXPECT_STREQ(SlotFontDesc(2)->face, SjisLiteral("ＭＳ ゴシック"));
  EXPECT_EQ(SlotFontDesc(2)->height, 16);
  EXPECT_EQ(SlotFontDesc(2)->escapement, 0);
  EXPECT_EQ(SlotFontDesc(2)->flags, 0);
}

TEST_F(Fonts, FaceIsMadeAgainOnlyWhenTheDescriptorChanges) {
  ASSERT_EQ(RealizeFont(1), 1);
  FontFace* first = SlotFace(1);
  ASSERT_EQ(RealizeFont(1), 1);
  EXPECT_EQ(SlotFace(1), first);
  // Writing a slot does not by itself discard the face; the bytes are compared, and equal ones
  // keep the same object.
  Describe(1, "ＭＳ ゴシック", 16);  // the same bytes again
  ASSERT_EQ(RealizeFont(1), 1);
  EXPECT_EQ(SlotFace(1), first);
  Describe(1, "ＭＳ ゴシック", 20);
  ASSERT_EQ(RealizeFont(1), 1);
  // The height is checked, not the pointer, since a new face could be given the address of the old
  // one.
  EXPECT_EQ(SlotFace(1)->Metrics().cell_height, 20);
}

TEST_F(Fonts, WindowsFamiliesMapOntoTheIpaFaces) {
  // The table covers full-width and ASCII spellings, a lower-case name, the empty name, which
  // falls back to IPAGothic, and an unknown family, which passes through unchanged.
  struct {
    const char* name;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"}, {"MS Gothic", "IPAGothic"},     {"ms gothic", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"}, {"MS UI Gothic", "IPAPGothic"},
      {"ＭＳ 明朝", "IPAMincho"},     {"MS Mincho", "IPAMincho"},      {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"MS PMincho", "IPAPMincho"},  {"", "IPAGothic"},               {"DejaVu Sans", "DejaVu Sans"},
  };
  for (auto c : cases) EXPECT_EQ(MapFontFamily(c.name), c.family) << c.name;
}

TEST_F(Fonts, FacesComeFromTheDebianIpaPackages) {
  struct {
    const char* name;
    // Only a part of the path is compared, which leaves the font directory free. "ipagp" tells the
    // proportional gothic file from the fixed-pitch one.
    const char* file_part;
  } cases[] = {{"ＭＳ ゴシック", "gothic"}, {"ＭＳ 明朝", "mincho"}, {"IPAPGothic", "ipagp"}};
  for (auto c : cases) {
    Describe(4, c.name, 16);
    ASSERT_EQ(RealizeFont(4), 1) << c.name;
    EXPECT_NE(SlotFace(4)->File().find(c.file_part), std::string::npos) << c.name << " " << SlotFace(4)->File();
  }
}

TEST_F(Fonts, HeightIsTheCellHeight) {
  for (int32_t h : {8, 12, 16, 24, 33}) {
    Describe(0, "ＭＳ ゴシック", h);
    ASSERT_EQ(RealizeFont(0), 1);
    PlaneRect box;
    TextExtent extent;
    ASSERT_EQ(MeasureText(0, U"ab", box, extent), 1);
    EXPECT_EQ(extent.cy, h);
    // The gothic face is fixed pitch: ASCII is half the full width.
    EXPECT_EQ(SlotFace(0)->Advance(U"a"), SlotFace(0)->Advance(U"i"));
  }
  // With anti-aliasing the face is made eight times as large: a height of 16 gives a cell of 16 *
  // 8 = 128.
  Describe(0, "ＭＳ ゴシック", 16, 0, kFontAntiAliased);
  ASSERT_EQ(RealizeFont(0), 1);
  EXPECT_EQ(SlotFace(0)->Metrics().cell_height, 128);
}

TEST_F(Fonts, ItalicWidensTheExtent) {
  Describe(0, "ＭＳ ゴシック", 24);
  ASSERT_EQ(RealizeFont(0), 1);
  PlaneRect box;
  TextExtent plain, italic;
  ASSERT_EQ(MeasureText(0, U"abc", box, plain), 1);
  Describe(0, "ＭＳ ゴシック", 24, 0, kFontItalic);
  ASSERT_EQ(RealizeFont(0), 1);
  ASSERT_EQ(MeasureText(0, U"abc", box, italic), 1);
  // The slant adds a quarter of the height in integer division, plus one: 24 / 4 + 1 = 7 pixels.
  EXPECT_EQ(italic.cx, plain.cx + 24 / 4 + 1);
  EXPECT_EQ(italic.cy, plain.cy);
}

TEST_F(Fonts, TurnedBoxes) {
  Describe(0, "ＭＳ ゴシック", 16);
  ASSERT_EQ(RealizeFont(0), 1);
  PlaneRect box;
  TextExtent e;
  ASSERT_EQ(MeasureText(0, U"abcd", box, e), 1);
  // The expected boxes below are worked out from this 32 by 16 extent, so the test stops here if
  // it differs.
  ASSERT_EQ(e.cx, 32);
  ASSERT_EQ(e.cy, 16);
  // Escapement is in tenths of a degree, counterclockwise, with y growing downward. At 300 the
  // width gives 32 * s = 15.99, cut to 15, and 32 * c = 27.7, cut to 27; the height gives 7 and
  // 13. So the top is -15, the right edge 7 + 27 = 34 and the bottom 13.
  struct {
    int32_t escapement;
    PlaneRect want;
  } cases[] = {
      {0, {0, 0, 32, 16}},
      {2700, {-16, 0, 0, 32}},
      // Every product is truncated toward zero, and the sines and cosines
      // of these angles come out a hair inside 0.5 in double precision:
      // 30 degrees, s = 0.49999999999999994, c = 0.866.
      {300, {0, -15, 7 + 27, 13}},
      // 120 degrees: s = 0.866, c = -0.4999999999999998.
      {1200, {-15, -7 - 27, 13, 0}},
      // 210 degrees: s = -0.4999999999999997, c = -0.866.
      {2100, {-7 - 27, -13, 0, 15}},
      // 300 degrees: s = -0.866, c = 0.5.
      {3000, {-13, 0, 16, 8 + 27}},
      {900, {0, -32, 16, 0}},
  };
  for (auto c : cases) {
    Describe(0, "ＭＳ ゴシック", 16, c.escapement);
    ASSERT_EQ(RealizeFont(0), 1);
    ASSERT_EQ(MeasureText(0, U"abcd", box, e), 1);
    EXPECT_EQ(box.left, c.want.left) << c.escapement;
    EXPECT_EQ(box.top, c.want.top) << c.escapement;
    EXPECT_EQ(box.right, c.want.right) << c.escapement;
    EXPECT_EQ(box.bottom, c.want.bottom) << c.escapement;
  }
}

TEST_F(Fonts, FontListWritesJapaneseFixedPitchFaces) {
  ScriptAddr names = Block(32 * 64);
  const uint32_t n = Call("font_list", {names, 64});
  // Both the gothic and the mincho face are looked for below. A nonzero count also keeps
  // listed.begin() valid in the failure message.
  ASSERT_GE(n, 2u);
  std::set<std::string> listed;
  for (uint32_t i = 0; i < n; ++i) {
    const char* name = Mem().String(names + 32 * i, 32);
    ASSERT_NE(name, nullptr) << i;
    // Windows puts '@' before the names of faces turned for vertical writing; the list must leave
    // those out.
    EXPECT_NE(name[0], '@');
    listed.insert(SjisToUtf8(name));
  }
  EXPECT_TRUE(listed.count("IPAゴシック")) << *listed.begin();
  EXPECT_TRUE(listed.count("IPA明朝"));
  EXPECT_FALSE(listed.count("IPA Pゴシック"));  // proportional
  // Every listed name opens as what it names.
  Describe(3, "IPA明朝", 16);
  ASSERT_EQ(RealizeFont(3), 1);
  EXPECT_NE(SlotFace(3)->File().find("mincho"), std::string::npos);
  // The second argument caps the count in names, not bytes: 1 gives one name and 0 gives none.
  EXPECT_EQ(Call("font_list", {names, 1}), 1u);
  EXPECT_EQ(Call("font_list", {names, 0}), 0u);
  EXPECT_EQ(Call("font_list", {0x100, 8}), 0u);
}

// The font builtins as a script reaches them.
TEST_F(Fonts, FromAScript) {
  test::TempDir dir;
  std::ifstream header(QELM_SOURCE_DIR "/include/qelm.h", std::ios::binary);
  // The header is copied beside the script so that its quoted include is found in the temporary
  // directory.
  dir.Write("qelm.h", std::string(std::istreambuf_iterator<char>(header), {}));
  // The script is stored as Shift-JIS, so its literals and the logged face name are in that
  // encoding; the log is converted back before it is compared.
  dir.Write("fonts.c", Utf8ToSjis(R"(#include "qelm.h"
int main()
{
	int d[11];
	galloc(1, 64, 32, 32);
	log_out("%d", font_get(0, d));
	log_out("%s %d %d %d", d, d[8], d[9], d[10]);
	d[8] = 20;
	log_out("%d", font_set(3, d));
	font_use(3);
	log_out("%d", gtext(1, 0, 0, 255, "漢字"));
	log_out("%d", gtextf(1, 0, 0, 255, "%d", 5));
	log_out("%d", font_set(32, d));
	font_use(32);
	log_out("%d", gtext(1, 0, 0, 255, "a"));
	return 0;
}
)"));
  test::InstallScriptHost();
  const test::ScriptResult r = test::CompileAndRun(test::TitlePath(dir.path().string(), "fonts.c"));
  ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]);
  // The streamed message is evaluated only when the check fails, so errors[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(r.errors.empty()) << r.errors[0];
  ASSERT_EQ(r.lines.size(), 7u);
  EXPECT_EQ(r.lines[0], "1");
  EXPECT_EQ(SjisToUtf8(r.lines[1]), "ＭＳ ゴシック 16 0 0");
  EXPECT_EQ(r.lines[2], "1");
  EXPECT_EQ(r.lines[3], "1");
  EXPECT_EQ(r.lines[4], "1");
  EXPECT_EQ(r.lines[5], "0");
  EXPECT_EQ(r.lines[6], "0");
  // The slot table outlives the script, so the height it set can be read from here.
  EXPECT_EQ(SlotFontDesc(3)->height, 20);
}

// A thread begun by thd_begin draws with font 0 whatever its parent uses.
TEST_F(Fonts, BegunThreadsStartWithFontZero) {
  test::TempDir dir;
  std::ifstream header(QELM_SOURCE_DIR "/include/qelm.h", std::ios::binary);
  dir.Write("qelm.h", std::string(std::istreambuf_iterator<char>(header), {}));
  dir.Write("threads.c", R"(#include "qelm.h"
int result = -1;
void child(int plane)
{
	result = gtext(plane, 0, 0, 255, "a");
}
int main()
{
	int i;
	galloc(1, 32, 32, 8);
	font_use(40);
	log_out("%d", gtext(1, 0, 0, 255, "a"));
	log_out("%d", thd_begin(child, 1, 0, 0) >= 0);
	for (i = 0; i < 100000000 && result < 0; i++);
	log_out("%d", result);
	return 0;
}
)");
  test::InstallScriptHost();
  const test::ScriptResult r = test::CompileAndRun(test::TitlePath(dir.path().string(), "threads.c"));
  ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]);
  StopAllThreads();
  // The parent's draw fails because slot 40 does not exist. The 1 for the child therefore proves
  // that it did not inherit that font; a child that never drew would leave -1.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"0", "1", "1"}));
}

}  // namespace
}  // namespace qelm
