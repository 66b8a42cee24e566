/*
 * Small ini files in a temporary directory are read and written, and the results compared byte for
 * byte. Reads go through the file readers and through a snapshot, which must agree; writes are
 * checked by reading the whole file back.
 */
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "support/temp_dir.h"

namespace qelm {
namespace {

TEST(IniFileTest, ProfileIntegerRule) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // A number ends at the first character that does not fit, and a sign must touch its digits.
  // Large values wrap at 32 bits: 99999999999 - 23 * 4294967296 = 1215752191.
  const Case cases[] = {{"12", 12},     {"  -7", -7},  {"+3", 3},           {"42abc", 42},
                        {"abc", 0},     {"0x1F", 31},  {"4294967295", -1},  {"99999999999", 1215752191},
                        {"- 5", 0},     {"0xg", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.value) << c.text;
}

TEST(IniFileTest, ReadsWithoutRegardToCase) {
  test::TempDir dir;
  const std::string f = dir.Write("a.ini", "[Sec]\r\nKey = value one \r\nq='quoted'\r\n[\x83\x41]\r\nk=\x83\x61\r\n");
  EXPECT_EQ(IniReadString(f, "sec", "KEY", "d"), "value one");
  EXPECT_EQ(IniReadString(f, "SEC", "q", "d"), "quoted");
  // The default is trimmed like a value from the file.
  EXPECT_EQ(IniReadString(f, "Sec", "none", " dflt "), "dflt");
  EXPECT_EQ(IniReadString(f, "nosec", "Key", "d"), "d");
  EXPECT_EQ(IniReadString(f, "Sec", "Key", "d", 5), "value");
  // A Shift-JIS trail byte is never folded: 0x83 0x41 and 0x83 0x61 differ.
  EXPECT_EQ(IniReadString(f, "\x83\x61", "k", "none"), "none");
  EXPECT_EQ(IniReadString(f, "\x83\x41", "K", "none"), "\x83\x61");
  // A key that is present but holds no number gives 0; the default is only for a missing one.
  EXPECT_EQ(IniReadInt(f, "sec", "Key", 5), 0);
  EXPECT_EQ(IniReadInt(dir.File("missing.ini"), "sec", "Key", 5), 5);
}

// A snapshot answers every read as the file readers do.
TEST(IniFileTest, SnapshotReadsAsTheFileReaders) {
  test::TempDir dir;
  const std::string f = dir.Write("a.ini", "[Sec]\r\nKey = value one \r\nq='quoted'\r\nn= -12 \r\ne=\r\n[Two]\r\nKey=2\r\n");
  const std::string missing = dir.File("missing.ini");
  const IniSnapshot snapshot(f), none(missing);
  // Covers an empty value, a missing key and a missing section besides plain hits.
  const struct {
    const char* section;
    const char* key;
  } reads[] = {{"sec", "KEY"}, {"Sec", "q"}, {"Sec", "n"}, {"Sec", "e"}, {"Sec", "none"}, {"two", "key"}, {"x", "Key"}};
  for (const auto& r : reads) {
    EXPECT_EQ(snapshot.ReadString(r.section, r.key, " d "), IniReadString(f, r.section, r.key, " d ")) << r.key;
    EXPECT_EQ(snapshot.ReadString(r.section, r.key, "d", 3), IniReadString(f, r.section, r.key, "d", 3)) << r.key;
    EXPECT_EQ(snapshot.ReadInt(r.section, r.key, 77), IniReadInt(f, r.section, r.key, 77)) << r.key;
    EXPECT_EQ(none.ReadString(r.section, r.key, " d "), "d");
    EXPECT_EQ(none.ReadInt(r.section, r.key, 77), 77);
  }
}

TEST(IniFileTest, WritesKeepEveryOtherLine) {
  test::TempDir dir;
  const std::string f = dir.Write("a.ini", "; head\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  ASSERT_TRUE(IniWriteString(f, "a", "X", "10"));
  ASSERT_TRUE(IniWriteString(f, "A", "z", "3"));
  ASSERT_TRUE(IniWriteString(f, "C", "w", "4"));
  // The changed line keeps its key's spelling, x. The new key goes before the blank line that ends
  // its section, and the new section goes last.
  EXPECT_EQ(dir.Read("a.ini"), "; head\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n");
  ASSERT_TRUE(IniWriteString(dir.File("new.ini"), "S", "k", "v"));
  EXPECT_EQ(dir.Read("new.ini"), "[S]\r\nk=v\r\n");
  // A missing directory is not created, so the write fails.
  EXPECT_FALSE(IniWriteString(dir.File("no/such/dir.ini"), "S", "k", "v"));
}

}  // namespace
}  // namespace qelm
