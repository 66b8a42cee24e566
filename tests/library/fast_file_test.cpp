// The search order of the file layer and reads and seeks of plain files and
// archive members.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "library/exp_file.h"
#include "support/data_file_fixture.h"
#include "support/error_capture.h"
#include "support/pack_archive_writer.h"

namespace qelm {
namespace {

using test::ErrorCapture;
using test::PackMember;

// Reads what a FastFile returns up to its end.
std::string ReadAll(FastFile* f) {
  std::string out;
  char buf[7];
  uint32_t got = 0;
  while (ReadFastFile(f, buf, sizeof buf, &got) && got > 0) out.append(buf, got);
  return out;
}

// A title folder (current during the test) and a title disc beside it:
//   local:  plain.txt, both.txt, data.bin {a.txt, img\b.txt}, data\img.bin {c.txt},
//           deep\x\y.bin {z.txt}, dup.bin {x.txt}, Mixed\Case.TXT
//   disc:   game\ondisc.txt, abs.txt, both.txt, game\dup\x.txt, game\arc.bin {m.txt},
//           game\sub\f.txt
class SearchOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string t = dir_ / "title/";
    const std::string d = dir_ / "disc/";
    test::WriteHostFile(t + "plain.txt", "plain");
    test::WriteHostFile(t + "both.txt", "local both");
    test::WriteHostFile(t + "data.bin", test::BuildPackArchive({{"a.txt", "member a"}, {"img\\b.txt", "member b"}}));
    test::WriteHostFile(t + "data/img.bin", test::BuildPackArchive({{"c.txt", "member c"}}));
    test::WriteHostFile(t + "deep/x/y.bin", test::BuildPackArchive({{"z.txt", "member z"}}));
    test::WriteHostFile(t + "dup.bin", test::BuildPackArchive({{"x.txt", "archived dup"}}));
    test::WriteHostFile(t + "Mixed/Case.TXT", "mixed case");
    test::WriteHostFile(d + "game/ondisc.txt", "on disc");
    test::WriteHostFile(d + "abs.txt", "disc root");
    test::WriteHostFile(d + "both.txt", "disc both");
    test::WriteHostFile(d + "game/dup/x.txt", "disc dup");
    test::WriteHostFile(d + "game/arc.bin", test::BuildPackArchive({{"m.txt", "disc member"}}));
    test::WriteHostFile(d + "game/sub/f.txt", "drive relative");
    cwd_.emplace(dir_ / "title");
    disc_.emplace(dir_ / "disc", "game\\");
  }

  test::DataDir dir_;
  std::optional<test::ScopedCurrentDir> cwd_;
  std::optional<test::ScopedTitleDisc> disc_;
};

struct SearchCase {
  const char* path;
  const char* content;  // nullptr: the open fails with `message`
  const char* message;
};

TEST_F(SearchOrderTest, FindsEachFileWhereTheOrderSays) {
  const std::vector<SearchCase> cases = {
      {"plain.txt", "plain", nullptr},
      {"both.txt", "local both", nullptr},                 // local before disc
      {"ondisc.txt", "on disc", nullptr},                  // disc, under CD-DIR
      {"\\abs.txt", "disc root", nullptr},                 // rooted: no CD-DIR
      {"Q:sub\\f.txt", "drive relative", nullptr},         // drive replaced by the disc
      {"dup\\x.txt", "disc dup", nullptr},                 // disc before archives
      {"data\\a.txt", "member a", nullptr},                // archive named after the directory
      {"data/a.txt", "member a", nullptr},
      {"DATA\\A.TXT", "member a", nullptr},                // any case, archive and member
      {"data\\img\\c.txt", "member c", nullptr},           // innermost archive first
      {"deep\\x\\y\\z.txt", "member z", nullptr},
      {"arc\\m.txt", "disc member", nullptr},              // archive on the disc
      {"mixed\\case.txt", "mixed case", nullptr},          // case-insensitive components
      {"data\\img\\b.txt", nullptr, "ファイルが見つかりません。FILE - data\\img\\b.txt"},  // only img.bin is tried
      {"data\\none.txt", nullptr, "ファイルが見つかりません。FILE - data\\none.txt"},
      {"nothing.txt", nullptr, "ファイルのオープンに失敗しました。FILE - nothing.txt"},
      {"nodir\\nothing.txt", nullptr, "ファイルのオープンに失敗しました。FILE - nodir\\nothing.txt"},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.path);
    ErrorCapture errors;
    FastFile* f = OpenFastFile(c.path);
    if (c.content) {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(ReadAll(f), c.content);
      EXPECT_TRUE(errors.Texts().empty());
    } else {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(errors.Texts(), std::vector<std::string>{c.message});
    }
    CloseFastFile(f);
  }
}

TEST_F(SearchOrderTest, WithoutDiscRootNoDiscPathIsTried) {
  test::ScopedTitleDisc no_disc("", "game\\");
  ErrorCapture errors;
  EXPECT_EQ(OpenFastFile("ondisc.txt"), nullptr);
  EXPECT_EQ(OpenFastFile("arc\\m.txt"), nullptr);
  EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"ファイルのオープンに失敗しました。FILE - ondisc.txt",
                                                      "ファイルのオープンに失敗しました。FILE - arc\\m.txt"}));
}

TEST_F(SearchOrderTest, MessagesAreLevelTwo) {
  ErrorCapture errors(1);
  EXPECT_EQ(OpenFastFile("nothing.txt"), nullptr);
  EXPECT_TRUE(errors.Take().empty());
  ErrorCapture shown(2);
  EXPECT_EQ(OpenFastFile("nothing.txt"), nullptr);
  auto taken = shown.Take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].level, 2u);
}

TEST_F(SearchOrderTest, DirectoryIsNoFile) {
  ErrorCapture errors;
  // "data" is a folder; without data.bin beside an archive of its parent the
  // open fails instead of returning the folder.
  EXPECT_EQ(OpenFastFile("data"), nullptr);
}

TEST_F(SearchOrderTest, PipesAndDevicesAreNoFiles) {
  // A pipe without a writer must not hold the open; as a plain file or as an
  // archive it is not there at all.
  ASSERT_EQ(mkfifo((dir_ / "title/pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_ / "title/piped.bin").c_str(), 0600), 0);
  for (const char* path : {"pipe", "piped\\m.txt", "/dev/null"}) {
    SCOPED_TRACE(path);
    ErrorCapture errors;
    EXPECT_EQ(OpenFastFile(path), nullptr);
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{std::string("ファイルのオープンに失敗しました。FILE - ") + path});
    EXPECT_EQ(OpenExpFile(path), nullptr);
  }
}

class MemberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteHostFile(dir_ / "pk.bin", test::BuildPackArchive({{"first", "0123456789"}, {"second", "abcdef"}, {"third", "XYZ"}}));
    test::WriteHostFile(dir_ / "plain", "0123456789");
    f_ = OpenFastFile((dir_ / "pk\\second").c_str());
    ASSERT_NE(f_, nullptr);
  }
  void TearDown() override { CloseFastFile(f_); }
  test::DataDir dir_;
  FastFile* f_ = nullptr;
};

TEST_F(MemberTest, ReadNearTheEndStopsAtTheMember) {
  EXPECT_EQ(GetFastFileSize(f_), 6);
  EXPECT_EQ(SeekFastFile(f_, 4, kSeekBegin), 4);
  char buf[16] = {};
  uint32_t got = 99;
  EXPECT_EQ(ReadFastFile(f_, buf, sizeof buf, &got), 1);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buf, got), "ef");
  EXPECT_EQ(ReadFastFile(f_, buf, sizeof buf, &got), 1);
  EXPECT_EQ(got, 0u);
}

TEST_F(MemberTest, SeeksStayInsideTheMember) {
  struct Step {
    int32_t distance;
    int method;
    int32_t result;
    char next;  // the byte read after the step (0: none left)
  };
  const std::vector<Step> steps = {
      {0, kSeekEnd, 6, 0},      {1, kSeekEnd, -1, 0},     {-6, kSeekEnd, 0, 'a'},  {-7, kSeekEnd, -1, 'b'},
      {6, kSeekBegin, 6, 0},    {7, kSeekBegin, -1, 0},   {-1, kSeekBegin, -1, 0}, {2, kSeekBegin, 2, 'c'},
      {-3, kSeekCurrent, 0, 'a'}, {-2, kSeekCurrent, -1, 'b'}, {4, kSeekCurrent, 6, 0}, {1, kSeekCurrent, -1, 0},
      {5, 7, 5, 0},  // another method: the distance, nothing moves
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.distance << "/" << s.method);
    EXPECT_EQ(SeekFastFile(f_, s.distance, s.method), s.result);
    char c = 0;
    uint32_t got = 0;
    ReadFastFile(f_, &c, 1, &got);
    EXPECT_EQ(got ? c : 0, s.next);
  }
}

TEST_F(MemberTest, PlainFileSeeksAsThePlatform) {
  FastFile* p = OpenFastFile((dir_ / "plain").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetFastFileSize(p), 10);
  EXPECT_EQ(SeekFastFile(p, -3, kSeekEnd), 7);
  EXPECT_EQ(SeekFastFile(p, 5, kSeekCurrent), 12);  // past the end is allowed
  EXPECT_EQ(SeekFastFile(p, -20, kSeekCurrent), -1);
  EXPECT_EQ(SeekFastFile(p, 0, 3), -1);
  EXPECT_EQ(SeekFastFile(p, 1, kSeekBegin), 1);
  EXPECT_EQ(ReadFastByte(p), '1');
  CloseFastFile(p);
}

TEST_F(MemberTest, ValueReadsAreLittleEndianAndZeroPastTheEnd) {
  test::WriteHostFile(dir_ / "vals", std::string("\x7f\x34\x12\x00\x00\x00\x80\x3f\x01", 9));
  FastFile* p = OpenFastFile((dir_ / "vals").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ReadFastByte(p), 0x7f);
  EXPECT_EQ(ReadFastWord(p), 0x1234);
  EXPECT_EQ(ReadFastByte(p), 0);
  EXPECT_EQ(ReadFastFloat(p), 1.0f);
  EXPECT_EQ(ReadFastWord(p), 1);  // one byte left
  EXPECT_EQ(ReadFastFloat(p), 0.0f);
  CloseFastFile(p);
}

TEST(FastFileNone, NoFileGivesFailureValues) {
  uint32_t got = 5;
  char c;
  EXPECT_EQ(CloseFastFile(nullptr), 0);
  EXPECT_EQ(ReadFastFile(nullptr, &c, 1, &got), 0);
  EXPECT_EQ(SeekFastFile(nullptr, 0, kSeekBegin), -1);
  EXPECT_EQ(GetFastFileSize(nullptr), -1);
  EXPECT_EQ(CloseExpFile(nullptr), 0);
  EXPECT_EQ(GetExpFileSize(nullptr), -1);
  EXPECT_EQ(SeekExpFile(nullptr, 0, kSeekBegin), -1);
  EXPECT_EQ(ReadExpFile(nullptr, &c, 1, &got), 0);
}

}  // namespace
}  // namespace qelm
