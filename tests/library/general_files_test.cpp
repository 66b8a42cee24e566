/*
 * Checks the file, folder, rectangle and wallpaper builtins against real files in a temporary
 * working directory. Texts and records are placed in script memory first, because the builtins
 * take addresses; results are then read back from there or from the disk. Relative names resolve
 * against the current directory, so a test that changes it must change it back before using such
 * names again. Many cases ask for a name in another case than the one on disk, or with a
 * backslash, and expect it to be found.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "library/file_facts.h"
#include "library/find_files.h"
#include "library/general_run.h"
#include "platform/ini_file.h"
#include "support/general_calls.h"

namespace qelm::test {
namespace {

TEST(Wildcards, MatchLikeThePlatformsSearch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "readme", true},          {"*.*", "readme", true},         {"*.*", "a.b.c", true},
      {"*.*", ".", true},             {"*.txt", "A.TXT", true},        {"*.TXT", "a.txt", true},
      {"*.txt", "a.txt.bak", false},  {"*.txt", "atxt", false},        {"a?c", "abc", true},
      {"a?c", "ac", false},           {"a?", "a", true},               {"a??.txt", "a.txt", true},
      {"a??.txt", "abc.txt", true},   {"a??.txt", "abcd.txt", false},  {"*.", "readme", true},
      {"*.", "read.me", false},       {"abc.*", "abc", true},          {"abc.*", "abc.d", true},
      {"abc.*", "abcd", false},       {"*a*", "banana", true},         {"*x*", "banana", false},
      {"save??.dat", "SAVE01.DAT", true}, {"save??.dat", "save1.dat", true}, {"*.d?t", "x.dat", true},
      {"\x95\x5c*", "\x95\x5cx", true},    // 表* : the trail byte "\" is part of the character
      {"?", "\x82\xa0", true},             // one double-byte character is one "?"
      {"?", "\x82\xa0\x82\xa2", false},   // but not two
      {"\x82\xa0", "\x82\xa1", false},     // trail bytes are compared exactly
      {"abc", "ABC", true},           {"abc", "abcd", false},         {"", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

class FileBuiltins : public GeneralBuiltinsTest {
 protected:
  // Some tests leave their search open, as FindDotEntries does, so the handles are closed here.
  void TearDown() override { CloseAllFindHandles(); }
  uint32_t T(const std::string& text) { return s_.Text(text); }
  TempWorkDir dir_;
  ScriptScratch s_;
};

// The record has the layout of the platform's WIN32_FIND_DATA: attributes at 0, last write time at
// 20, low size word at 32, name at 44 and short name at 304. The name field is 260 bytes, and 44 +
// 260 = 304.
std::string RecordName(uint32_t record) { return TextAt(record + 44); }
uint32_t RecordWord(uint32_t record, uint32_t offset) {
  uint32_t v = 0;
  Mem().Read32(record + offset, v);
  return v;
}

TEST_F(FileBuiltins, FindWalksTheMatchesInOrder) {
  std::filesystem::create_directory(dir_.File("Data"));
  // b.TXT is written before a.txt, so the expected order shows that matches are sorted by name and
  // not by creation.
  dir_.Write("Data/b.TXT", "12345");
  dir_.Write("Data/a.txt", "1");
  dir_.Write("Data/c.bin", "");
  // A directory whose name fits the pattern is a match too; bit 0x10 of the attributes tells it
  // from a file.
  std::filesystem::create_directory(dir_.File("Data/sub.txt"));
  const uint32_t record = s_.Buffer(320);
  const uint32_t h = CallBuiltin("find_first", {T("data\\*.txt"), record});
  ASSERT_NE(h, static_cast<uint32_t>(-1));
  ASSERT_NE(h, 0u);
  // find_first has already delivered a match, so its name is saved before the loop: each
  // successful find_next overwrites the same record.
  std::vector<std::string> names{RecordName(record)};
  EXPECT_EQ(RecordWord(record, 0) & 0x10, 0u);
  EXPECT_EQ(RecordWord(record, 32), 1u);  // a.txt's size, low word
  while (CallBuiltin("find_next", {h, record})) {
    names.push_back(RecordName(record));
    if (names.back() == "sub.txt") {
      EXPECT_EQ(RecordWord(record, 0) & 0x10, 0x10u);
    }
    if (names.back() == "b.TXT") {
      EXPECT_EQ(RecordWord(record, 32), 5u);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.TXT", "sub.txt"}));
  EXPECT_EQ(CallBuiltin("find_close", {h}), 1u);
  // A closed handle is dead for both closing and searching, and an unknown number such as 12345 is
  // answered in the same way.
  EXPECT_EQ(CallBuiltin("find_close", {h}), 0u);
  EXPECT_EQ(CallBuiltin("find_next", {h, record}), 0u);
  EXPECT_EQ(CallBuiltin("find_next", {12345, record}), 0u);
  // A pattern without matches and a missing directory give the same -1.
  EXPECT_EQ(CallBuiltin("find_first", {T("data\\*.zip"), record}), static_cast<uint32_t>(-1));
  EXPECT_EQ(CallBuiltin("find_first", {T("nodir\\*.*"), record}), static_cast<uint32_t>(-1));
}

TEST_F(FileBuiltins, FindRecordTimesAreFileTimes) {
  dir_.Write("t.txt", "x");
  // The two entries are the access and the modification time, in that order.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09 01:46:40 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, "t.txt", times, 0), 0);
  const uint32_t record = s_.Buffer(320);
  ASSERT_NE(CallBuiltin("find_first", {T("t.txt"), record}), static_cast<uint32_t>(-1));
  // The high word is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  const uint64_t write = RecordWord(record, 20) | uint64_t{RecordWord(record, 24)} << 32;
  // File times count units of 100 ns from 1601, and 11644473600 is the number of seconds from
  // there to 1970. The sum 12644473600 is therefore multiplied by ten million.
  EXPECT_EQ(write, (1000000000ull + 11644473600ull) * 10000000ull);
  EXPECT_EQ(TextAt(record + 304), "");  // no short name
}

TEST_F(FileBuiltins, FindDotEntries) {
  std::filesystem::create_directory(dir_.File("d"));
  const uint32_t record = s_.Buffer(320);
  // Even an empty directory has two matches, "." and then "..", so a script that walks a tree must
  // skip them.
  const uint32_t h = CallBuiltin("find_first", {T("d\\*.*"), record});
  ASSERT_NE(h, static_cast<uint32_t>(-1));
  EXPECT_EQ(RecordName(record), ".");
  EXPECT_EQ(CallBuiltin("find_next", {h, record}), 1u);
  EXPECT_EQ(RecordName(record), "..");
  EXPECT_EQ(CallBuiltin("find_next", {h, record}), 0u);
}

TEST_F(FileBuiltins, SizeAndCheck) {
  dir_.Write("empty.dat", "");
  dir_.Write("four.dat", "1234");
  EXPECT_EQ(CallBuiltin("file_size", {T("four.dat")}), 4u);
  EXPECT_EQ(CallBuiltin("file_size", {T("FOUR.DAT")}), 4u);
  // Size 0 is the answer for an empty file and for a missing one; file_check is what tells them
  // apart.
  EXPECT_EQ(CallBuiltin("file_size", {T("empty.dat")}), 0u);
  EXPECT_EQ(CallBuiltin("file_size", {T("missing.dat")}), 0u);
  EXPECT_EQ(CallBuiltin("file_check", {T("*.dat")}), 1u);
  EXPECT_EQ(CallBuiltin("file_check", {T("*.zip")}), 0u);
  EXPECT_EQ(CallBuiltin("file_check", {0}), 0u);
}

TEST_F(FileBuiltins, DirectoriesAndCurrentDirectory) {
  EXPECT_EQ(CallBuiltin("dir_create", {T("New")}), 1u);
  EXPECT_EQ(CallBuiltin("dir_create", {T("New")}), 0u);
  // The folder is entered as "new", but the path read back must carry its real spelling, "New". It
  // keeps the host's slashes and gets one backslash at the end, and the returned length leaves out
  // the terminating zero.
  EXPECT_EQ(CallBuiltin("dir_setcur", {T("new")}), 1u);
  const uint32_t buffer = s_.Buffer(261);
  const uint32_t n = CallBuiltin("dir_getcur", {buffer});
  const std::string expected = (dir_.Path() / "New").string() + "\\";
  EXPECT_EQ(TextAt(buffer), expected);
  EXPECT_EQ(n, expected.size());
  // Stepping back to the parent is needed for the later "New" to name the folder just left.
  EXPECT_EQ(CallBuiltin("dir_setcur", {T("..")}), 1u);
  EXPECT_EQ(CallBuiltin("dir_setcur", {T("missing")}), 0u);
  EXPECT_EQ(CallBuiltin("dir_delete", {T("New")}), 1u);
  EXPECT_EQ(CallBuiltin("dir_delete", {T("New")}), 0u);
}

TEST_F(FileBuiltins, SpecialFolders) {
  const char* old_home = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved_home = old_home ? old_home : "";
  ::setenv("HOME", dir_.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir_.File("cfg").c_str(), 1);
  std::filesystem::create_directory(dir_.File("cfg"));
  // Only the documents folder is configured, with $HOME to be expanded. The desktop has no entry
  // and must fall back to "Desktop" under the home directory.
  dir_.Write("cfg/user-dirs.dirs", "# user dirs\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  const uint32_t buffer = s_.Text("junk", 261);
  struct Case {
    int32_t id;
    std::string path;
  } cases[] = {{5, dir_.File("Docs") + "\\"},      {0, dir_.File("Desktop") + "\\"},
               {0x1A, dir_.File("cfg") + "\\"},   {0x28, dir_.Path().string() + "\\"},
               {36, "/usr/share\\"},              {37, "/usr/lib\\"}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallBuiltin("dir_getpath", {static_cast<uint32_t>(c.id), buffer}), c.path.size()) << c.id;
    EXPECT_EQ(TextAt(buffer), c.path) << c.id;
  }
  // The buffer still holds the path of the last case, so an empty text afterwards proves that an
  // unknown id clears it.
  EXPECT_EQ(CallBuiltin("dir_getpath", {0x3F, buffer}), 0u);
  EXPECT_EQ(TextAt(buffer), "");  // the buffer starts empty
  ::setenv("HOME", saved_home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(FileBuiltins, CopyMoveAndDelete) {
  dir_.Write("src.txt", "source");
  dir_.Write("other.txt", "other");
  // The third argument set to 1 forbids replacing an existing target; with 0 the target is
  // overwritten.
  EXPECT_EQ(CallBuiltin("file_copy", {T("src.txt"), T("copy.txt"), 1}), 1u);
  EXPECT_EQ(dir_.Read("copy.txt"), "source");
  EXPECT_EQ(CallBuiltin("file_copy", {T("src.txt"), T("other.txt"), 1}), 0u);  // fails if it exists
  EXPECT_EQ(dir_.Read("other.txt"), "other");
  EXPECT_EQ(CallBuiltin("file_copy", {T("SRC.TXT"), T("other.txt"), 0}), 1u);
  EXPECT_EQ(dir_.Read("other.txt"), "source");
  EXPECT_EQ(CallBuiltin("file_copy", {T("missing.txt"), T("x.txt"), 0}), 0u);

  // A move never replaces an existing file.
  dir_.Write("keep.txt", "keep");
  EXPECT_EQ(CallBuiltin("file_move", {T("copy.txt"), T("keep.txt")}), 0u);
  EXPECT_EQ(dir_.Read("keep.txt"), "keep");
  // A refused move must leave the source in place as well as the target.
  EXPECT_EQ(dir_.Read("copy.txt"), "source");
  EXPECT_EQ(CallBuiltin("file_move", {T("copy.txt"), T("moved.txt")}), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("copy.txt")));
  EXPECT_EQ(dir_.Read("moved.txt"), "source");

  EXPECT_EQ(CallBuiltin("file_delete", {T("moved.txt")}), 1u);
  EXPECT_EQ(CallBuiltin("file_delete", {T("moved.txt")}), 0u);
  std::filesystem::create_directory(dir_.File("dir"));
  EXPECT_EQ(CallBuiltin("file_delete", {T("dir")}), 0u);
}

TEST_F(FileBuiltins, Attributes) {
  dir_.Write("f.txt", "x");
  dir_.Write(".hidden", "x");
  std::filesystem::create_directory(dir_.File("d"));
  EXPECT_EQ(CallBuiltin("file_getattr", {T("f.txt")}), static_cast<uint32_t>(kAttrArchive));
  EXPECT_EQ(CallBuiltin("file_getattr", {T("d")}), static_cast<uint32_t>(kAttrDirectory));
  EXPECT_EQ(CallBuiltin("file_getattr", {T(".hidden")}) & kAttrHidden, static_cast<uint32_t>(kAttrHidden));
  // The failure value has all bits set, so masking it with one attribute would look like a hit.
  // Compare with -1 before testing bits.
  EXPECT_EQ(CallBuiltin("file_getattr", {T("missing")}), static_cast<uint32_t>(-1));
  EXPECT_EQ(CallBuiltin("file_setattr", {T("f.txt"), kAttrReadOnly | kAttrArchive}), 1u);
  EXPECT_EQ(CallBuiltin("file_getattr", {T("f.txt")}) & kAttrReadOnly, static_cast<uint32_t>(kAttrReadOnly));
  // Deletion is refused while the read-only attribute is set, and setting the normal attribute
  // lifts it.
  EXPECT_EQ(CallBuiltin("file_delete", {T("f.txt")}), 0u);  // read-only files stay
  EXPECT_EQ(CallBuiltin("file_setattr", {T("f.txt"), kAttrNormal}), 1u);
  EXPECT_EQ(CallBuiltin("file_getattr", {T("f.txt")}) & kAttrReadOnly, 0u);
  EXPECT_EQ(CallBuiltin("file_setattr", {T("missing"), kAttrNormal}), 0u);
}

TEST_F(FileBuiltins, TimesInLocalTime) {
  dir_.Write("f.txt", "x");
  // A zero address leaves out that one of the three times; the last of them is the write time.
  const uint32_t set = s_.Buffer(16), got = s_.Buffer(16), none = 0;
  // The eight words are year, month, day of week, day, hour, minute, second and milliseconds.
  // Setting and reading both convert through local time, so the expected values hold in any time
  // zone.
  const uint16_t when[8] = {2004, 2, 0, 29, 13, 45, 30, 250};  // a leap day
  Mem().WriteRaw(set, when, 16);
  EXPECT_EQ(CallBuiltin("file_settime", {T("f.txt"), none, none, set}), 1u);
  EXPECT_EQ(CallBuiltin("file_gettime", {T("f.txt"), none, none, got}), 1u);
  uint16_t back[8];
  Mem().ReadRaw(got, back, 16);
  EXPECT_EQ(back[0], 2004);
  EXPECT_EQ(back[1], 2);
  EXPECT_EQ(back[2], 0);  // a Sunday
  EXPECT_EQ(back[3], 29);
  EXPECT_EQ(back[4], 13);
  EXPECT_EQ(back[5], 45);
  EXPECT_EQ(back[6], 30);
  EXPECT_EQ(back[7], 250);
  const uint16_t bad[8] = {2003, 2, 0, 29, 0, 0, 0, 0};  // 2003 had no 29 February
  Mem().WriteRaw(set, bad, 16);
  // An impossible date makes the call fail; it is not moved on to 1 March.
  EXPECT_EQ(CallBuiltin("file_settime", {T("f.txt"), none, set, none}), 0u);
  EXPECT_EQ(CallBuiltin("file_gettime", {T("missing"), got, none, none}), 0u);
  std::filesystem::create_directory(dir_.File("d"));
  EXPECT_EQ(CallBuiltin("file_gettime", {T("d"), got, none, none}), 0u);
}

TEST_F(FileBuiltins, Rectangles) {
  const uint32_t r = s_.Buffer(16), q = s_.Buffer(16), out = s_.Buffer(16);
  auto rect = [](uint32_t addr) {
    std::vector<int32_t> v(4);
    Mem().ReadRaw(addr, v.data(), 16);
    return v;
  };
  using V = std::vector<int32_t>;
  EXPECT_EQ(CallBuiltin("rc_set", {r, 10, 20, 30, 40}), 1u);
  EXPECT_EQ(rect(r), (V{10, 20, 30, 40}));
  // The left and top edges belong to the rectangle, the right and bottom edges do not: (30, 25) is
  // outside 10..30 while (29, 39) is inside.
  struct InCase {
    int32_t x, y;
    uint32_t inside;
  } points[] = {{10, 20, 1}, {30, 25, 0}, {15, 40, 0}, {29, 39, 1}, {9, 25, 0}};
  for (const InCase& p : points)
    EXPECT_EQ(CallBuiltin("rc_in", {r, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)}), p.inside);
  // A width of 0 puts the right edge on the left one, and rc_check answers 1 for such an empty
  // rectangle.
  EXPECT_EQ(CallBuiltin("rc_setwh", {q, 10, 20, 0, 5}), 1u);
  EXPECT_EQ(CallBuiltin("rc_check", {q}), 1u);
  EXPECT_EQ(CallBuiltin("rc_check", {r}), 0u);
  // This q spans 25,35 to 35,45. The intersection with r takes the larger left and top and the
  // smaller right and bottom, 25,35,30,40; the union does the reverse and gives 10,20,35,45.
  EXPECT_EQ(CallBuiltin("rc_setwh", {q, 25, 35, 10, 10}), 1u);
  EXPECT_EQ(CallBuiltin("rc_intersect", {out, r, q}), 1u);
  EXPECT_EQ(rect(out), (V{25, 35, 30, 40}));
  EXPECT_EQ(CallBuiltin("rc_union", {out, r, q}), 1u);
  EXPECT_EQ(rect(out), (V{10, 20, 35, 45}));
  CallBuiltin("rc_set", {q, 100, 100, 110, 110});
  // Without an overlap the result is 0 and the output is zeroed, so no earlier rectangle stays
  // behind in it.
  EXPECT_EQ(CallBuiltin("rc_intersect", {out, r, q}), 0u);
  EXPECT_EQ(rect(out), (V{0, 0, 0, 0}));
  // Were the empty rectangle's zeros taken as a point, the union would start at 0,0 and not at
  // 10,20.
  CallBuiltin("rc_empty", {q});
  EXPECT_EQ(CallBuiltin("rc_union", {out, q, r}), 1u);  // the empty operand is ignored
  EXPECT_EQ(rect(out), rect(r));
  // The move starts from the union, 10,20,30,40. Inflating then pushes both opposite edges out, so
  // the width grows by 4 and the height by 6.
  EXPECT_EQ(CallBuiltin("rc_move", {out, static_cast<uint32_t>(-10), 5}), 1u);
  EXPECT_EQ(rect(out), (V{0, 25, 20, 45}));
  EXPECT_EQ(CallBuiltin("rc_inflate", {out, 2, 3}), 1u);
  EXPECT_EQ(rect(out), (V{-2, 22, 22, 48}));
  EXPECT_EQ(CallBuiltin("rc_copy", {q, out}), 1u);
  EXPECT_EQ(rect(q), rect(out));
  for (const char* name : {"rc_empty", "rc_move", "rc_inflate", "rc_in"}) EXPECT_EQ(CallBuiltin(name, {0, 1, 1}), 0u);
  EXPECT_EQ(CallBuiltin("rc_copy", {0, r}), 0u);
  EXPECT_EQ(CallBuiltin("rc_copy", {r, 0}), 0u);
  EXPECT_EQ(CallBuiltin("rc_intersect", {out, 0, r}), 0u);
  EXPECT_EQ(CallBuiltin("rc_set", {0, 1, 2, 3, 4}), 0u);
}

TEST_F(FileBuiltins, WallpaperKeepsTheDesktopValues) {
  ::setenv("XDG_CONFIG_HOME", dir_.File("cfg").c_str(), 1);
  // The low bit of the style appears as TileWallpaper and the next bit as WallpaperStyle "2", so 3
  // sets both and 1 leaves the style at "0".
  struct Case {
    uint32_t style;
    const char* tile;
    const char* style_text;
  } cases[] = {{3, "1", "2"}, {2, "0", "2"}, {1, "1", "0"}};
  for (const Case& c : cases) {
    // No bg.bmp is created by the test, so success does not depend on the picture being there.
    EXPECT_EQ(CallBuiltin("wallpaper", {T("bg.bmp"), c.style}), 1u);
    const std::string file = dir_.File("cfg/qelm/desktop.ini");
    EXPECT_EQ(IniReadString(file, "Control Panel\\desktop", "TileWallpaper", ""), c.tile);
    EXPECT_EQ(IniReadString(file, "Control Panel\\desktop", "WallpaperStyle", ""), c.style_text);
  }
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qelm::test
