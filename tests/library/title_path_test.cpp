// Title paths on the host: separators, drives, the disc root, letter case
// and Shift-JIS names.
#include <gtest/gtest.h>

#include "core/title_path.h"
#include "platform/text_encoding.h"
#include "support/data_file_fixture.h"

namespace qelm {
namespace {

TEST(TitlePathTest, SeparatorsSkipTrailBytes) {
  EXPECT_EQ(TitleSeparatorPositions("a\\b/c"), (std::vector<size_t>{1, 3}));
  EXPECT_EQ(TitleSeparatorPositions("d\\\x83\x5C\\e"), (std::vector<size_t>{1, 4}));  // "d\ソ\e"
  EXPECT_EQ(TitleSeparatorPositions("\x95\x5C"), std::vector<size_t>{});             // "表"
}

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteHostFile(dir_ / "Data/Img/Pic.BMP", "p");
    test::WriteHostFile(dir_ / "Data/ソ/ア.TXT", "k");
    cwd_.emplace(dir_.path());
  }
  test::DataDir dir_;
  std::optional<test::ScopedCurrentDir> cwd_;
};

TEST_F(ResolveTest, MatchesEachComponentIgnoringCase) {
  const std::string d = dir_.path();
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"Data\\Img\\Pic.BMP", "Data/Img/Pic.BMP"},
      {"data\\img\\pic.bmp", "Data/Img/Pic.BMP"},
      {"DATA/IMG/PIC.bmp", "Data/Img/Pic.BMP"},
      {"data\\\\img\\pic.bmp", "Data/Img/Pic.BMP"},
      {"data\\img\\new.bmp", "Data/Img/new.bmp"},        // a new file keeps its name
      {"data\\none\\x\\y.bmp", "Data/none/x/y.bmp"},    // nothing below a missing folder
      {"data\\img\\", "Data/Img/"},
      {"data\\\x83\x5C\\\x83\x41.txt", "Data/ソ/ア.TXT"},  // Shift-JIS names, ASCII folded
      {"data\\\x83\x5C\\\x83\x61.txt", "Data/ソ/ヂ.txt"},  // a trail byte is never folded
      {d + "\\data\\IMG\\pic.bmp", d + "/Data/Img/Pic.BMP"},
      {"C:" + d + "\\data\\img\\pic.bmp", d + "/Data/Img/Pic.BMP"},  // another drive is dropped
      {"c:data\\img\\pic.bmp", "Data/Img/Pic.BMP"},
      {"data\\ソ\\ア.TXT", "Data/ソ/ア.TXT"},  // a host path handed over in UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveTitlePath(c.in), c.out) << c.in;
}

TEST_F(ResolveTest, DiscRootStandsForTheDisc) {
  test::WriteHostFile(dir_ / "mnt/GAME/A.DAT", "a");
  const std::string root = dir_ / "mnt";
  test::ScopedTitleDisc disc(root, "game\\");
  EXPECT_EQ(ResolveTitlePath(root + "\\game\\a.dat"), root + "/GAME/A.DAT");
  EXPECT_EQ(ResolveTitlePath(root), root + "/");
  test::ScopedTitleDisc slash(root + "/", "");
  EXPECT_EQ(ResolveTitlePath(root + "\\game\\a.dat"), root + "/GAME/A.DAT");
}

TEST(TitleNameTest, HostNamesBackToShiftJis) {
  EXPECT_EQ(TitleNameOfHostName("plain.txt"), "plain.txt");
  EXPECT_EQ(TitleNameOfHostName("ソ.txt"), "\x83\x5C.txt");
  EXPECT_EQ(TitleNameOfHostName("\x83\x5C.txt"), "\x83\x5C.txt");  // stored in Shift-JIS already
  EXPECT_EQ(TitleNameOfHostName("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");  // no Shift-JIS form
}

}  // namespace
}  // namespace qelm
