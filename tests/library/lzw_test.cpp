// Compressed files: exact code streams, width changes and flushes, and
// truncated or corrupt streams.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "library/exp_file.h"
#include "library/lzw.h"
#include "support/data_file_fixture.h"
#include "support/error_capture.h"
#include "support/pack_archive_writer.h"

namespace qelm {
namespace {

using test::ErrorCapture;

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// Everything an ExpFile returns; "<none>" when it does not open.
std::string Expand(const std::string& path) {
  ExpFile* f = OpenExpFile(path.c_str());
  if (!f) return "<none>";
  std::string out(static_cast<size_t>(GetExpFileSize(f)), '\0');
  uint32_t got = 0;
  ReadExpFile(f, out.data(), static_cast<uint32_t>(out.size()), &got);
  out.resize(got);
  CloseExpFile(f);
  return out;
}

// Mixed data: runs, text and noise, so that every code width is reached.
std::string MixedData(size_t size, uint32_t seed) {
  std::string s;
  uint32_t x = seed;
  while (s.size() < size) {
    x = x * 1664525u + 1013904223u;
    switch (x >> 30) {
      case 0: s.append((x >> 8) % 40, static_cast<char>(x >> 16)); break;
      case 1: s += "the quick brown fox jumps over the lazy dog "; break;
      default:
        for (int i = 0; i < 24; ++i) {
          x = x * 1664525u + 1013904223u;
          s += static_cast<char>(x >> 24);
        }
    }
  }
  s.resize(size);
  return s;
}

// Reads a code stream back independently of the expander: every code with
// the next code that a decoder would assign when it arrives.
struct StreamCode {
  uint32_t code, next_code;
  int width;
};
std::vector<StreamCode> ParseCodes(const std::string& file) {
  std::vector<StreamCode> codes;
  size_t bit = 64;  // after the header
  int width = 9;
  uint32_t next = 259;
  bool first = true;
  while (bit + width <= file.size() * 8) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i, ++bit) v = v << 1 | ((static_cast<uint8_t>(file[bit / 8]) >> (7 - bit % 8)) & 1);
    codes.push_back({v, next, width});
    if (v == 256) break;
    if (v == 257) {
      ++width;
    } else if (v == 258) {
      width = 9;
      next = 259;
      first = true;
    } else {
      if (!first) ++next;
      first = false;
    }
  }
  return codes;
}

class LzwTest : public ::testing::Test {
 protected:
  std::string Save(const std::string& data, const std::string& name = "f.z") {
    const std::string path = dir_ / name;
    EXPECT_EQ(SaveCompressedFile(path.c_str(), reinterpret_cast<const uint8_t*>(data.data()),
                                 static_cast<uint32_t>(data.size())),
              data.empty() ? 0 : 1);
    return path;
  }
  // Writes a compressed file by hand: header, then codes at given widths.
  std::string WriteStream(uint32_t size, const std::vector<std::pair<uint32_t, int>>& codes) {
    const std::string path = dir_ / "hand.z";
    BitWriter* w = CreateBitWriter(path.c_str());
    EXPECT_NE(w, nullptr);
    WriteBits(w, kCompressedMagic, 32);
    WriteBits(w, size, 32);
    for (auto [code, width] : codes) WriteBits(w, code, width);
    EXPECT_EQ(CloseBitWriter(w), 1);
    return path;
  }
  test::DataDir dir_;
};

TEST_F(LzwTest, TinyTextsCompressToExactBytes) {
  const std::string header = Bytes({'z', 'e', 'b', 0, 0, 0, 0});
  // "abc": 97, 98, 99, 256 at 9 bits, 36 bits padded to 5 bytes.
  EXPECT_EQ(test::ReadHostFile(Save("abc")), header + Bytes({3, 0x30, 0x98, 0x8C, 0x70, 0x00}));
  // "aaaa": 97, 259 (the string being defined), 97, 256.
  EXPECT_EQ(test::ReadHostFile(Save("aaaa")), header + Bytes({4, 0x30, 0xC0, 0xCC, 0x30, 0x00}));
  // One byte: its code and the end code.
  EXPECT_EQ(test::ReadHostFile(Save("A")), header + Bytes({1, 0x20, 0xC0, 0x00}));
  EXPECT_EQ(Expand(dir_ / "f.z"), "A");
}

TEST_F(LzwTest, EmptyDataLeavesOnlyTheHeaderAndFails) {
  const std::string path = dir_ / "empty.z";
  EXPECT_EQ(SaveCompressedFile(path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(test::ReadHostFile(path), Bytes({'z', 'e', 'b', 0, 0, 0, 0, 0}));
  EXPECT_EQ(Expand(path), "");  // opens, expanded size 0
}

TEST_F(LzwTest, WidthChangesAndFlushesComeWhereTheDictionaryFills) {
  const std::string data = MixedData(3'000'000, 7);
  const std::string path = Save(data);
  const std::vector<StreamCode> codes = ParseCodes(test::ReadHostFile(path));
  int widens = 0, flushes = 0;
  for (size_t i = 1; i < codes.size(); ++i) {
    const StreamCode& c = codes[i];
    if (c.code == 257) {
      // Right after the code whose definition brought the compressor's next
      // code to 512, 1024, ...; a decoder assigns one code behind it.
      EXPECT_EQ(c.next_code + 1, (1u << c.width)) << i;
      ++widens;
    }
    if (c.code == 258) {
      EXPECT_EQ(c.next_code + 1, 32768u) << i;
      EXPECT_EQ(c.width, 15);
      ++flushes;
    }
  }
  EXPECT_GE(flushes, 2);
  EXPECT_EQ(widens, 6 * flushes + codes.back().width - 9);
  EXPECT_EQ(codes.back().code, 256u);
  EXPECT_EQ(Expand(path), data);
}

TEST_F(LzwTest, RoundTripsMixedSizes) {
  for (size_t size : {2u, 255u, 256u, 511u, 4096u, 16383u, 16384u, 16385u, 100000u}) {
    SCOPED_TRACE(size);
    const std::string data = MixedData(size, static_cast<uint32_t>(size));
    EXPECT_EQ(Expand(Save(data)), data);
  }
  std::string zeros(1 << 20, '\0');  // long strings: deep prefix chains
  EXPECT_EQ(Expand(Save(zeros)), zeros);
}

TEST_F(LzwTest, ExactlyFullBufferSucceedsAndOverfillFails) {
  EXPECT_EQ(Expand(WriteStream(3, {{'x', 9}, {'y', 9}, {'z', 9}, {256, 9}})), "xyz");
  ErrorCapture errors;
  EXPECT_EQ(Expand(WriteStream(2, {{'x', 9}, {'y', 9}, {'z', 9}, {256, 9}})), "<none>");
  EXPECT_EQ(Expand(WriteStream(2, {{'x', 9}, {259, 9}, {256, 9}})), "<none>");  // the string overfills
  EXPECT_EQ(Expand(WriteStream(0, {{'x', 9}, {256, 9}})), "<none>");
  EXPECT_TRUE(errors.Texts().empty());  // a failed expansion shows nothing itself
}

TEST_F(LzwTest, StreamsThatEndEarlyLeaveZeros) {
  // No end code: the data just stops.
  EXPECT_EQ(Expand(WriteStream(5, {{'x', 9}, {'y', 9}})), std::string("xy\0\0\0", 5));
  // Only the header: all zeros.
  EXPECT_EQ(Expand(WriteStream(3, {})), std::string(3, '\0'));
  // A file cut in the middle expands to its first part followed by zeros.
  const std::string data = MixedData(200000, 3);
  const std::string whole = test::ReadHostFile(Save(data));
  const std::string cut = dir_ / "cut.z";
  test::WriteHostFile(cut, whole.substr(0, whole.size() / 2));
  const std::string got = Expand(cut);
  ASSERT_EQ(got.size(), data.size());
  const size_t zeros_from = got.find_last_not_of('\0') + 1;
  EXPECT_GT(zeros_from, data.size() / 4);
  EXPECT_EQ(got.substr(0, zeros_from), data.substr(0, zeros_from));
}

TEST_F(LzwTest, CorruptStreamsFail) {
  struct Case {
    const char* name;
    uint32_t size;
    std::vector<std::pair<uint32_t, int>> codes;
  };
  std::vector<std::pair<uint32_t, int>> never_flushed = {{'a', 9}};
  for (int i = 0; i < 35000; ++i) never_flushed.push_back({'b', 9});  // defines a code per literal
  std::vector<std::pair<uint32_t, int>> too_wide = {{'a', 9}};
  for (int w = 9; w < 33; ++w) too_wide.push_back({257, w});
  const std::vector<Case> cases = {
      {"FirstCodeAboveLiterals", 10, {{300, 9}, {256, 9}}},
      {"FirstCodeWiden", 10, {{257, 9}, {'a', 10}, {256, 10}}},
      {"CodeAboveNext", 10, {{'a', 9}, {260, 9}, {256, 9}}},
      {"FlushThenBadFirst", 10, {{'a', 9}, {258, 9}, {259, 9}}},
      {"DictionaryOverflow", 40000, never_flushed},
      {"WidthPastRead", 10, too_wide},
  };
  ErrorCapture errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Expand(WriteStream(c.size, c.codes)), "<none>");
  }
}

TEST_F(LzwTest, RandomDamageNeverReachesOutside) {
  const std::string data = MixedData(60000, 11);
  const std::string whole = test::ReadHostFile(Save(data));
  const std::string path = dir_ / "damaged.z";
  uint32_t rng = 5;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = whole;
    for (int k = 0; k < 4; ++k) {
      rng = rng * 1103515245u + 12345u;
      bytes[8 + (rng >> 8) % (bytes.size() - 8)] ^= static_cast<char>(1 + (rng >> 24) % 255);
    }
    test::WriteHostFile(path, bytes);
    const std::string got = Expand(path);
    if (got != "<none>") {
      EXPECT_EQ(got.size(), data.size());
    }
  }
}

TEST_F(LzwTest, FlushStartsAFreshBlockAtNineBits) {
  // "ab", flush, "ab" again through a code the new block defines.
  EXPECT_EQ(Expand(WriteStream(6, {{'a', 9}, {'b', 9}, {258, 9}, {'a', 9}, {'b', 9}, {259, 9}, {256, 9}})),
            "ababab");
  // Width codes change how the next codes are read.
  EXPECT_EQ(Expand(WriteStream(4, {{'a', 9}, {257, 9}, {'b', 10}, {259, 10}, {256, 10}})), "abab");
}

TEST_F(LzwTest, ShortAndPlainFilesOpenAsStreams) {
  for (const std::string& content : {std::string(""), std::string("ze"), std::string("zeb"), std::string("plain text")}) {
    SCOPED_TRACE(content);
    test::WriteHostFile(dir_ / "s", content);
    ExpFile* f = OpenExpFile((dir_ / "s").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetExpFileSize(f), static_cast<int32_t>(content.size()));
    std::string got(content.size(), '\0');
    uint32_t n = 0;
    EXPECT_EQ(ReadExpFile(f, got.data(), static_cast<uint32_t>(got.size()), &n), 1);
    EXPECT_EQ(got, content);
    CloseExpFile(f);
  }
  // The magic with a cut size field does not open.
  test::WriteHostFile(dir_ / "s", Bytes({'z', 'e', 'b', 0, 0, 0}));
  EXPECT_EQ(Expand(dir_ / "s"), "<none>");
}

TEST_F(LzwTest, ArchiveMembersMayBeCompressed) {
  const std::string data = MixedData(50000, 21);
  const std::string packed = test::ReadHostFile(Save(data));
  test::WriteHostFile(dir_ / "a.bin", test::BuildPackArchive({{"packed.dat", packed}, {"plain.dat", "zeb plain"}}));
  EXPECT_EQ(Expand(dir_ / "a\\packed.dat"), data);
  EXPECT_EQ(Expand(dir_ / "a\\plain.dat"), "zeb plain");  // read from its start after the magic check
}

TEST_F(LzwTest, InMemorySeeks) {
  ExpFile* f = OpenExpFile(Save("0123456789").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetExpFileSize(f), 10);
  EXPECT_EQ(SeekExpFile(f, 0, kSeekEnd), 10);
  EXPECT_EQ(SeekExpFile(f, 1, kSeekEnd), -1);
  EXPECT_EQ(SeekExpFile(f, -10, kSeekEnd), 0);
  EXPECT_EQ(SeekExpFile(f, 11, kSeekBegin), -1);
  EXPECT_EQ(SeekExpFile(f, 8, kSeekBegin), 8);
  EXPECT_EQ(SeekExpFile(f, 3, kSeekCurrent), -1);
  EXPECT_EQ(SeekExpFile(f, 0, 9), 8);  // another method: the current position
  char buf[8] = {};
  uint32_t got = 0;
  EXPECT_EQ(ReadExpFile(f, buf, sizeof buf, &got), 1);
  EXPECT_EQ(std::string(buf, got), "89");
  EXPECT_EQ(ReadExpFile(f, nullptr, 1, &got), 0);
  CloseExpFile(f);
}

TEST_F(LzwTest, CreateFailureReportsThePath) {
  // A missing folder, a pipe that no one reads (which must not hold the save),
  // and paths that name no file (which must not touch the current folder).
  const std::string pipe = dir_ / "pipe.z";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  test::ScopedCurrentDir cwd(dir_.path());
  test::WriteHostFile(dir_ / ".tmp", "keep");
  for (const std::string& path : {dir_ / "no/such/dir/x.z", pipe, std::string(), std::string("C:")}) {
    SCOPED_TRACE(path);
    ErrorCapture errors;
    EXPECT_EQ(SaveCompressedFile(path.c_str(), reinterpret_cast<const uint8_t*>("abc"), 3), 0);
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"ファイルの作成に失敗しました FILE - " + path});
  }
  EXPECT_EQ(test::ReadHostFile(dir_ / ".tmp"), "keep");
}

TEST_F(LzwTest, FailedWritesFailTheSave) {
  // /dev/full takes the file open and refuses every write.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ErrorCapture errors;
  const std::string small = "abc";
  EXPECT_EQ(SaveCompressedFile("/dev/full", reinterpret_cast<const uint8_t*>(small.data()), 3), 0);
  EXPECT_EQ(errors.Texts(), std::vector<std::string>{"ファイルの書き込みに失敗しました"});
  const std::string big = MixedData(100000, 1);
  EXPECT_EQ(SaveCompressedFile("/dev/full", reinterpret_cast<const uint8_t*>(big.data()), 100000), 0);
  EXPECT_EQ(errors.Texts(), std::vector<std::string>{"ビットデータの書き込みに失敗しました"});
}

}  // namespace
}  // namespace qelm
