/*
 * Checks how the settings file becomes the global Config() and which values stop the start. The
 * parsing tests go through ReadFrom, which writes the text to a temporary file, runs ReadConfig
 * and hands back a copy. Refusals are tested through StartHost and CheckConfig, which report a
 * message. Config(), the paths and the error state are shared by the whole process, so the tests
 * that change error reporting put it back.
 */
#include <gtest/gtest.h>

#include "host/config.h"
#include "host/cpu_info.h"
#include "host/error_box.h"
#include "host/startup.h"
#include "support/error_capture.h"
#include "support/temp_dir.h"

namespace qelm {
namespace {

// Empty text stands for a file that does not exist, not for an empty one.
HostConfig ReadFrom(const std::string& text) {
  test::TempDir dir;
  const std::string path = text.empty() ? dir.File("missing.cfg") : dir.Write("qelm.cfg", text);
  Config() = HostConfig{};
  // A leftover title shows that ReadConfig overwrites fields even when there is no file to read.
  Config().title = "stale";
  ReadConfig(path);
  HostConfig c = Config();
  // The "Error" value just read may have changed the process-wide reporting, so it is put back to
  // off and level 1 for the next test.
  SetErrorReporting(false);
  SetErrorLevel(1);
  return c;
}

TEST(ConfigTest, MissingFileGivesEveryDefault) {
  HostConfig c = ReadFrom("");
  EXPECT_EQ(c.debug_mode, 0);
  EXPECT_EQ(c.error, 0);
  EXPECT_EQ(c.title, "");
  EXPECT_EQ(c.menu, 0);
  EXPECT_EQ(c.auto_hide_menu, 0);  // forced off without "Draw" and "Menu"
  EXPECT_EQ(c.resize, 0);
  EXPECT_EQ(c.width, 640);
  EXPECT_EQ(c.height, 480);
  EXPECT_EQ(c.depth, 24);
  EXPECT_EQ(c.mmx, CpuHasMmx() ? 1 : 0);
  // One sum covers seven switches; as long as none is negative, zero means that all of them are
  // off.
  EXPECT_EQ(c.draw + c.sound + c.music + c.input + c.multiple_running + c.net + c.cd, 0);
  EXPECT_EQ(c.pause, 1);
  EXPECT_EQ(c.program_size, 0u);
  EXPECT_EQ(c.stack_size, 64u * 1024);
  EXPECT_EQ(c.heap_size, 512u * 1024);
  EXPECT_EQ(c.cd_rom, "");
  EXPECT_EQ(c.cd_dir, "");
  EXPECT_EQ(c.full_screen, -1);
  EXPECT_EQ(c.execute, "");
  EXPECT_EQ(DefaultExecute("qelm"), "qelm\\qelm.c");
}

TEST(ConfigTest, ValuesParsingAndRewrites) {
  // Section and key names match without regard to case or surrounding spaces, and the Width under
  // [other] is ignored.
  HostConfig c = ReadFrom(
      "; comment\r\n[other]\r\nWidth=1\r\n"
      "[ general ]\r\n"
      "  width = 800 \r\n"
      "Height=600px\r\n"
      "Depth=-16\r\n"
      "Title=\"My Game\"\r\n"
      "Menu=1\r\nDraw=0\r\nAutoHideMenu=1\r\n"
      "StackSize=0x10\r\n"
      "HeapSize=abc\r\n"
      "ProgramSize=\r\n"
      "CD-DIR=data\r\n"
      "Execute=game\\main.c\r\n"
      "Error=2\r\n"
      "[General]\r\nWidth=1024\r\n");
  EXPECT_EQ(c.width, 800);       // the first section of that name counts
  EXPECT_EQ(c.height, 600);      // digits up to the first other character
  EXPECT_EQ(c.depth, -16);
  EXPECT_EQ(c.title, "My Game");
  EXPECT_EQ(c.auto_hide_menu, 0);  // "Draw" is 0
  // Sizes are given in units of 1024 bytes and hexadecimal is accepted: 0x10 is 16, so 16384
  // bytes.
  EXPECT_EQ(c.stack_size, 16u * 1024);
  EXPECT_EQ(c.heap_size, 0u);    // no digits read as 0
  EXPECT_EQ(c.program_size, 0u); // an empty value takes the default
  // A missing separator is appended to the directory; one that is already there, of either kind,
  // is kept.
  EXPECT_EQ(c.cd_dir, "data\\");
  EXPECT_EQ(c.execute, "game\\main.c");
  EXPECT_EQ(c.error, 2);
}

TEST(ConfigTest, CdDirKeepsItsSeparatorAndLongTextsAreCut) {
  EXPECT_EQ(ReadFrom("[General]\nCD-DIR=data/\n").cd_dir, "data/");
  EXPECT_EQ(ReadFrom("[General]\nCD-DIR=data\\\n").cd_dir, "data\\");
  // AutoHideMenu is absent here and still reads 1: it is on by default and forced off only when
  // "Draw" or "Menu" is off.
  EXPECT_EQ(ReadFrom("[General]\nMenu=1\nDraw=1\n").auto_hide_menu, 1);
  EXPECT_EQ(ReadFrom("[General]\nTitle=" + std::string(300, 'x') + "\n").title.size(), 255u);
  EXPECT_EQ(ReadFrom("[General]\nExecute=" + std::string(300, 'x') + "\n").execute.size(), 259u);
}

TEST(ConfigTest, PathsBesideTheExecutable) {
  InitPaths("/opt/game/qelm.run");
  EXPECT_EQ(Paths().exe_dir, "/opt/game/");
  EXPECT_EQ(Paths().exe_name, "qelm");
  // The extension is dropped before the name is reused, so qelm.run leads to qelm.cfg in the same
  // directory.
  EXPECT_EQ(Paths().config_file, "/opt/game/qelm.cfg");
}

// Values the runtime cannot start with end the start with a message, shown
// even while "Error" is 0, and the failure result (exit code 1).
TEST(ConfigTest, UnusableSizesStopTheStartWithAMessage) {
  // The messages quote the number as written in the file. Multiplied by 1024, 2147483647 would no
  // longer fit in 32 bits.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"StackSize=-1", "ReadConfig : StackSize の値 (-1) が正しくありません。"},
      {"StackSize=2147483647", "ReadConfig : StackSize の値 (2147483647) が正しくありません。"},
      {"StackSize=0", "ReadConfig : StackSize の値 (0) が正しくありません。"},
      {"ProgramSize=-1", "ReadConfig : ProgramSize の値 (-1) が正しくありません。"},
      {"ProgramSize=2147483647", "ReadConfig : ProgramSize の値 (2147483647) が正しくありません。"},
      {"Width=20000", "ReadConfig : Width の値 (20000) が正しくありません。"},
      {"Height=20000", "ReadConfig : Height の値 (20000) が正しくありません。"},
      {"Width=-640", "ReadConfig : Width の値 (-640) が正しくありません。"},
      {"Height=0", "ReadConfig : Height の値 (0) が正しくありません。"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    dir.Write("qelm.cfg", std::string("[General]\r\nError=0\r\n") + c.line + "\r\n");
    test::ErrorCapture errors;
    // The executable itself need not exist; its path only tells StartHost where to look for
    // qelm.cfg.
    EXPECT_EQ(StartHost(dir.File("qelm.run")), kStartFailed) << c.line;
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{c.message}) << c.line;
    EXPECT_FALSE(ErrorReportingOn()) << c.line;  // "Error" 0 still holds afterwards
  }
  test::TempDir dir;
  EXPECT_TRUE(CheckConfig(dir.File("missing.cfg")));
  // These are accepted edge values: 1048576 units of 1024 bytes make 2^30 bytes, and 16384 and 1
  // are valid picture sizes.
  EXPECT_TRUE(CheckConfig(dir.Write("edge.cfg", "[General]\r\nStackSize=1048576\r\nProgramSize=1048576\r\n"
                                                "Width=16384\r\nHeight=1\r\n")));
  SetErrorReporting(false);
  SetErrorLevel(1);
}

}  // namespace
}  // namespace qelm
