// The builtins that save files (gsave, pack_save, sysio) replace a file
// whole or not at all: a write that fails (here: beyond the file-size limit,
// as on a full disc) or a process killed while saving leaves the previous
// file exactly as it was, and no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "library/general_run.h"
#include "support/data_file_fixture.h"
#include "support/graphics_fixture.h"
#include "support/temp_dir.h"

namespace qelm {
namespace {

enum class Saver { kGsave, kPackSave, kSysio };

constexpr uint32_t kBigBytes = 300 * 300 * 3;  // well beyond the size limit below
constexpr rlim_t kSizeLimit = 64 * 1024;

class SaveReplace : public test::GraphicsTest, public ::testing::WithParamInterface<Saver> {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    data_ = Block(kBigBytes);
    // Version 0 is small; versions 1 and 2 are big and differ everywhere.
    MakePlane(2, 4, 4, 24);
    for (uint32_t n : {3u, 4u}) {
      Plane* p = MakePlane(n, 300, 300, 24);
      for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 300; ++x) test::PutPixel(p, x, y, (uint32_t(x * 7 + y * 13) * n) & 0xFFFFFF);
    }
  }
  void TearDown() override {
    WriteBackSaveData();  // ends the sysfile binding of this test
    GraphicsTest::TearDown();
  }

  void FillData(int version, uint32_t bytes) {
    uint32_t x = 0x9E3779B9u * uint32_t(version + 1);
    for (uint32_t i = 0; i < bytes; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;  // incompressible bytes
      Mem().Write8(data_ + i, static_cast<uint8_t>(x));
    }
  }

  // Saves version 0, 1 or 2 to path; the builtin's result.
  uint32_t Save(const std::string& path, int version) {
    const uint32_t bytes = version == 0 ? 100 : kBigBytes;
    const ScriptAddr name = PutString(path);
    switch (GetParam()) {
      case Saver::kGsave:
        return Call("gsave", {name, 2u + uint32_t(version), 0});
      case Saver::kPackSave:
        FillData(version, bytes);
        return Call("pack_save", {name, data_, bytes});
      case Saver::kSysio:
        Call("sysfile", {name, data_, bytes});  // reads the old file into the buffer
        FillData(version, bytes);
        return Call("sysio", {1});
    }
    return 0;
  }

  ScriptAddr data_ = 0;
  test::DataDir dir_;
};

// Limits the size of files this process writes; a write beyond it fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST_P(SaveReplace, AFailedSaveKeepsThePreviousFile) {
  const std::string path = dir_ / "save.dat";
  ASSERT_EQ(Save(path, 0), 1u);
  const std::string before = test::ReadFileBytes(path);
  ASSERT_FALSE(before.empty());
  {
    FileSizeLimit limit(kSizeLimit);
    EXPECT_EQ(Save(path, 1), 0u);
  }
  EXPECT_EQ(test::ReadFileBytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // Without the limit the same save replaces the file.
  ASSERT_EQ(Save(path, 1), 1u);
  EXPECT_GT(test::ReadFileBytes(path).size(), kSizeLimit);
}

// Saving through a symbolic link replaces the file it names; the link stays.
TEST_P(SaveReplace, ALinkKeepsNamingTheSavedFile) {
  const std::string real = dir_ / "real.dat", link = dir_ / "link.dat";
  ASSERT_EQ(Save(real, 0), 1u);
  std::filesystem::create_symlink(real, link);
  ASSERT_EQ(Save(link, 1), 1u);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_GT(test::ReadFileBytes(real).size(), kSizeLimit);
}

// A read-only file (no write permission for its owner) is not replaced.
TEST_P(SaveReplace, AReadOnlyFileIsKept) {
  const std::string path = dir_ / "locked.dat";
  ASSERT_EQ(Save(path, 0), 1u);
  const std::string before = test::ReadFileBytes(path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  EXPECT_EQ(Save(path, 1), 0u);
  EXPECT_EQ(test::ReadFileBytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// A process killed in the middle of saving again and again leaves one of the
// two complete versions.
TEST_P(SaveReplace, AKilledSaveLeavesAWholeFile) {
  const std::string a = dir_ / "a.dat", b = dir_ / "b.dat", target = dir_ / "target.dat";
  ASSERT_EQ(Save(a, 1), 1u);
  ASSERT_EQ(Save(b, 2), 1u);
  const std::string version_a = test::ReadFileBytes(a), version_b = test::ReadFileBytes(b);
  ASSERT_NE(version_a, version_b);
  ASSERT_EQ(Save(target, 1), 1u);
  for (int run = 0; run < 4; ++run) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int version = 1;; version = 3 - version) Save(target, version);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + 17 * run));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string left = test::ReadFileBytes(target);
    EXPECT_TRUE(left == version_a || left == version_b) << "run " << run << ": " << left.size() << " bytes";
  }
}

std::string SaverName(const ::testing::TestParamInfo<Saver>& saver) {
  switch (saver.param) {
    case Saver::kGsave: return "gsave";
    case Saver::kPackSave: return "pack_save";
    case Saver::kSysio: return "sysio";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Savers, SaveReplace, ::testing::Values(Saver::kGsave, Saver::kPackSave, Saver::kSysio),
                         SaverName);

}  // namespace
}  // namespace qelm
