// Packed archives: the lookup and corrupt indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/archive.h"
#include "library/exp_file.h"
#include "support/data_file_fixture.h"
#include "support/error_capture.h"
#include "support/pack_archive_writer.h"

namespace qelm {
namespace {

using test::EncodePackArchive;
using test::ErrorCapture;
using test::PackIndexEntry;

std::string ReadMember(const std::string& path) {
  FastFile* f = OpenFastFile(path.c_str());
  if (!f) return "<none>";
  std::string out(static_cast<size_t>(GetFastFileSize(f)), '\0');
  uint32_t got = 0;
  ReadFastFile(f, out.data(), static_cast<uint32_t>(out.size()), &got);
  // Cut to the bytes really read, so that a short read shows up as a difference in the caller's
  // comparison.
  out.resize(got);
  CloseFastFile(f);
  return out;
}

TEST(ArchiveScrambler, DifferentSeedsScrambleDifferently) {
  ArchiveScrambler a(1), b(2);
  EXPECT_NE(a.Next(), b.Next());
  ArchiveScrambler zero(ArchiveScrambler::kSeedMix);  // a zero starting state still moves
  EXPECT_NE(zero.Next(), 0u);
}

TEST(ArchiveLookupTest, FindsEveryMemberOfAManyMemberArchive) {
  test::DataDir dir;
  std::vector<test::PackMember> members;
  for (int i = 0; i < 300; ++i) {
    // 7919 shares no factor with 1000, so the 300 numbers are all different but out of order: 0,
    // 919, 838 and so on. Two of three members go into Sub.
    std::string name = (i % 3 ? "Sub\\" : "") + std::string("File_") + std::to_string(i * 7919 % 1000) + ".dat";
    members.push_back({name, "data " + std::to_string(i)});
  }
  test::WriteHostFile(dir / "big.bin", test::BuildPackArchive(members, 0xDEADBEEF));
  ErrorCapture errors;
  // Steps of seven test 43 of the members, spread from the first to number 294.
  for (size_t i = 0; i < members.size(); i += 7) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(ReadMember(dir / "big\\" + members[i].name), members[i].data);
    std::string lower = members[i].name;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadMember(dir / "big\\" + lower), members[i].data);
  }
  EXPECT_TRUE(errors.Texts().empty());
}

// An index sorted by upper-cased names puts "_" after the letters, where the
// lookup's lower-cased order has it before them: every member is still found.
TEST(ArchiveLookupTest, MembersOfAnotherCaseBlindOrderAreFound) {
  test::DataDir dir;
  // Upper-cased, "Z" (0x5A) sorts before "_" (0x5F), so AZB precedes A_B. Lower-cased, "z" is 0x7A
  // and the two swap places. The last argument of BuildPackArchive selects the upper-cased order.
  const std::vector<test::PackMember> members = {{"A1B", "one"}, {"AZB", "zed"}, {"A_B", "bar"}, {"B", "b"}};
  test::WriteHostFile(dir / "o.bin", test::BuildPackArchive(members, 77, true));
  ErrorCapture errors;
  for (const test::PackMember& m : members) EXPECT_EQ(ReadMember(dir / "o\\" + m.name), m.data) << m.name;
  EXPECT_TRUE(errors.Texts().empty());
}

TEST(ArchiveLookupTest, EitherSeparatorFindsNestedMembers) {
  test::DataDir dir;
  // One name is stored with each separator, so the lookup has to treat them as equal in the stored
  // name as well as in the path asked for.
  test::WriteHostFile(dir / "d.bin", test::BuildPackArchive({{"a\\b\\c.txt", "back"}, {"x/y.txt", "forward"}}));
  EXPECT_EQ(ReadMember(dir / "d/a/b/c.txt"), "back");
  EXPECT_EQ(ReadMember(dir / "d\\a\\b\\c.txt"), "back");
  EXPECT_EQ(ReadMember(dir / "d\\x\\y.txt"), "forward");
}

TEST(ArchiveLookupTest, ShiftJisNamesFoldOnlySingleByteLetters) {
  test::DataDir dir;
  // "ソ" is 0x83 0x5C: its trail byte is no separator; "ア" (0x83 0x41) and
  // "ヂ" (0x83 0x61) differ only in a trail byte that folding would equate.
  test::WriteHostFile(dir / "j.bin", test::BuildPackArchive({{"\x83\x5C.txt", "so"}, {"\x83\x41.txt", "a"}}));
  ErrorCapture errors;
  // The extension differs in case and still matches, while 0x5C has to stay part of the name.
  EXPECT_EQ(ReadMember(dir / "j\\\x83\x5C.TXT"), "so");
  EXPECT_EQ(ReadMember(dir / "j\\\x83\x41.txt"), "a");
  EXPECT_EQ(ReadMember(dir / "j\\\x83\x61.txt"), "<none>");
}

// Corrupt archives: each fails the open with its message and reads nothing
// outside the file.
struct CorruptCase {
  const char* name;
  std::string bytes;
  // A null message marks the case that must open and read normally.
  const char* message;  // after the ": " of the path
};

std::vector<CorruptCase> CorruptCases() {
  const uint32_t seed = 77;
  // The length is given because the terminating zero belongs to the name block and would be lost
  // from a plain literal.
  const std::string names("m\0", 2);
  // The data starts right after the header, one index entry and the two name bytes.
  const uint32_t data_at = kArchiveHeaderSize + kArchiveEntrySize + 2;
  const std::string good = EncodePackArchive(seed, 1, 2, {{0, data_at, 4}}, names, "DATA");
  const char* read = "ファイルの読み込み失敗しました。";
  // Most cases change one value of the good archive. Name offset 2 is one past the block's last
  // byte, size 5 asks for one byte more than "DATA" has, and offset 0xFFFFFFFF plus size 2 would
  // wrap to 1 in 32 bits and seem to lie inside the file. Index damage gives the read message, a
  // bad data range the seek message, and an intact but empty index the not-found message.
  return {
      {"Good", good, nullptr},
      {"ShortHeader", good.substr(0, 19), read},
      {"BadMagic", "WOJ-ARC1" + good.substr(8), read},
      {"CountBeyondFile", EncodePackArchive(seed, 2, 2, {{0, data_at, 4}}, names, "DATA"), read},
      {"CountOverflows", EncodePackArchive(seed, 0x40000000u, 2, {{0, data_at, 4}}, names, "DATA"), read},
      {"HugeCount", EncodePackArchive(seed, 0xFFFFFFFFu, 2, {{0, data_at, 4}}, names, "DATA"), read},
      {"NameBlockBeyondFile", EncodePackArchive(seed, 1, 0xFFFFFFF0u, {{0, data_at, 4}}, names, "DATA"), read},
      {"NameOffsetOutside", EncodePackArchive(seed, 1, 2, {{2, data_at, 4}}, names, "DATA"), read},
      {"NameOffsetHuge", EncodePackArchive(seed, 1, 2, {{0xFFFFFFFFu, data_at, 4}}, names, "DATA"), read},
      {"NameUnterminated", EncodePackArchive(seed, 1, 2, {{0, data_at, 4}}, "mm", "DATA"), read},
      {"DataBeyondFile", EncodePackArchive(seed, 1, 2, {{0, data_at, 5}}, names, "DATA"), "ファイルのシークに失敗しました。"},
      {"DataOffsetWraps", EncodePackArchive(seed, 1, 2, {{0, 0xFFFFFFFFu, 2}}, names, "DATA"), "ファイルのシークに失敗しました。"},
      {"EmptyIndex", EncodePackArchive(seed, 0, 0, {}, "", ""), "ファイルが見つかりません。"},
  };
}

TEST(ArchiveCorruptTest, EachCorruptionFailsWithItsMessage) {
  test::DataDir dir;
  const std::string path = dir / "c\\m";
  for (const CorruptCase& c : CorruptCases()) {
    SCOPED_TRACE(c.name);
    test::WriteHostFile(dir / "c.bin", c.bytes);
    // A new capture for each case, so that exactly one message, from this open, is compared.
    ErrorCapture errors;
    const std::string got = ReadMember(path);
    if (!c.message) {
      EXPECT_EQ(got, "DATA");
      EXPECT_TRUE(errors.Texts().empty());
    } else {
      EXPECT_EQ(got, "<none>");
      EXPECT_EQ(errors.Texts(), std::vector<std::string>{std::string(c.message) + "FILE - " + path});
    }
  }
}

TEST(ArchiveCorruptTest, RandomDamageNeverCrashes) {
  test::DataDir dir;
  const std::string good =
      test::BuildPackArchive({{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}, {"d\\e", "delta"}}, 1234);
  // A fixed start value makes the damage the same on each run, so a failure can be repeated.
  uint32_t rng = 99;
  ErrorCapture errors;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    for (int k = 0; k < 3; ++k) {
      // The unsigned product wraps at 32 bits. The first step turns 99 into 1873839200, whose top
      // byte, 111, becomes the new value, while the bits from 8 upwards choose the position.
      rng = rng * 1103515245u + 12345u;
      bytes[(rng >> 8) % bytes.size()] = static_cast<char>(rng >> 24);
    }
    // Every fifth round also cuts the file to a shorter length, possibly to nothing.
    if (round % 5 == 0) bytes.resize((rng >> 4) % bytes.size());
    test::WriteHostFile(dir / "r.bin", bytes);
    for (const char* m : {"a", "c", "d\\e", "zz"}) {
      FastFile* f = OpenFastFile((dir / "r\\" + m).c_str());
      // A refused open is a valid outcome. Only members that still open are checked further.
      if (!f) continue;
      const int64_t size = GetFastFileSize(f);
      // The cast turns a negative size into a huge number, so this one check covers both ends of
      // the range.
      ASSERT_LE(static_cast<uint64_t>(size), bytes.size());
      // Eight spare bytes let the read ask for more than the member has, and the count must still
      // stop at its size.
      std::string buf(static_cast<size_t>(size) + 8, '\0');
      uint32_t got = 0;
      ReadFastFile(f, buf.data(), static_cast<uint32_t>(buf.size()), &got);
      EXPECT_LE(got, size);
      CloseFastFile(f);
    }
  }
}

}  // namespace
}  // namespace qelm
