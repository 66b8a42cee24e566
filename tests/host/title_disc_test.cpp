#include <gtest/gtest.h>

#include <filesystem>

#include "host/title_disc.h"
#include "support/temp_dir.h"

namespace qelm {
namespace {

TEST(TitleDiscTest, VolumesAreFoundByLabel) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "by-label");
  dir.Write("dev/sr0", "");
  std::filesystem::create_symlink(dir.File("dev/sr0"), dir.path() / "by-label" / "GAME_DISC");
  const std::string mounts = dir.Write("mounts",
                                       "/dev/sda1 / ext4 rw 0 0\n" +
                                       dir.File("dev/sr0") + " /mnt/cd\\040drive iso9660 ro 0 0\n"
                                       "/dev/sr1 /media/user/OTHER udf ro 0 0\n");
  const std::string labels = dir.File("by-label");
  EXPECT_EQ(FindVolumeByLabel("GAME_DISC", mounts, labels), "/mnt/cd drive");
  EXPECT_EQ(FindVolumeByLabel("OTHER", mounts, labels), "/media/user/OTHER");
  EXPECT_EQ(FindVolumeByLabel("other", mounts, labels), "");  // labels match case-sensitively
  EXPECT_EQ(FindVolumeByLabel("", mounts, labels), "/mnt/cd drive");  // any disc
  EXPECT_EQ(FindVolumeByLabel("MISSING", mounts, labels), "");
}

}  // namespace
}  // namespace qelm
