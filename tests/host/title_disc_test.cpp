#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "host/startup.h"
#include "host/title_disc.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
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

// The prompt for a disc that is not there: answered Retry once, then Cancel.
struct Prompt {
  std::string caption, text;
  MessageBoxButtons buttons;
};
std::vector<Prompt> g_prompts;
MessageBoxAnswer RetryOnceThenCancel(const std::string& caption, const std::string& text, MessageBoxKind,
                                     MessageBoxButtons buttons) {
  g_prompts.push_back({caption, text, buttons});
  return g_prompts.size() == 1 ? MessageBoxAnswer::kRetry : MessageBoxAnswer::kCancel;
}

// Until the disc is found the start asks for it, naming the title (or the
// executable when there is no title) and captioned with the title; Cancel
// ends the start without a window and with exit code 0.
TEST(TitleDiscTest, MissingDiscIsAskedForUntilCancelled) {
  const struct {
    std::string title_line;
    const char* caption;
    const char* text;
  } cases[] = {
      {"Title=" + Utf8ToSjis("ゲーム") + "\r\n", "ゲーム", "CD-ROM ドライブに ゲーム のＣＤをセットして下さい。"},
      {"", "", "CD-ROM ドライブに qelm のＣＤをセットして下さい。"},
  };
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const auto& c : cases) {
    test::TempDir dir;
    dir.Write("qelm.cfg", "[General]\r\nMultipleRunning=1\r\nCD-ROM=QELM_NO_SUCH_DISC_7f3a\r\n" + c.title_line);
    g_prompts.clear();
    SetMessageBoxHandler(RetryOnceThenCancel);
    EXPECT_EQ(StartHost(dir.File("qelm.run")), 0) << c.text;
    SetMessageBoxHandler(nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(g_prompts.size(), 2u) << c.text;
    for (const Prompt& p : g_prompts) {
      EXPECT_EQ(p.caption, c.caption);
      EXPECT_EQ(p.text, c.text);
      EXPECT_EQ(p.buttons, MessageBoxButtons::kRetryCancel);
    }
    EXPECT_EQ(Paths().disc_root, "");
  }
  Config() = HostConfig{};
}

}  // namespace
}  // namespace qelm
