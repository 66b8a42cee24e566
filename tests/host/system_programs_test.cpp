// exec and shell: command lines become argument vectors without any shell,
// and programs start directly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/builtin_families.h"
#include "host/system_programs.h"
#include "support/builtin_caller.h"
#include "support/temp_dir.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using Argv = std::vector<std::string>;

// The program name and the arguments follow different rules. In an argument a quote only switches
// grouping, so text on both sides of it joins into one word. In the program name the closing quote
// ends the word, even with no blank after it, which is why the last case yields b as a separate
// argument.
TEST(SystemProgramsTest, CommandLinesSplitLikeTheTitlesPlatform) {
  struct Case {
    const char* line;
    Argv argv;
  };
  // C++ escaping doubles the backslashes: the literal with seven in a row holds three before a
  // quote. The first two make one backslash and the third makes the quote literal, giving a\"b.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"prog a;b", {"prog", "a;b"}},
      {"prog a|b >c $(x) `y` &&z", {"prog", "a|b", ">c", "$(x)", "`y`", "&&z"}},
      {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
      {"C:\\dir\\prog.exe \"two words\" three", {"C:\\dir\\prog.exe", "two words", "three"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"a\\\"b\"", {"p", "a\"b"}},             // \" is a literal quote
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},         // \\" is a backslash, the quote groups
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},          // \\\" : backslash and literal quote
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},         // backslashes without a quote stay
      {"p \"a\"\"b\"", {"p", "a\"b"}},             // "" inside quotes is a quote
      {"p \"\"", {"p", ""}},
      {"p \"open", {"p", "open"}},
      {"\"a\\\"b c", {"a\\", "b", "c"}},           // no escapes in the program name
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.argv) << c.line;
}

TEST(SystemProgramsTest, ProgramsAreFoundOnPathAndWithoutTheirWindowsExtension) {
  EXPECT_FALSE(FindProgram("true").empty());
  // Either spelling may succeed, since file names can be case-sensitive; the next check pins the
  // lower-case one.
  EXPECT_FALSE(FindProgram("TRUE.EXE").empty() && FindProgram("true.exe").empty());
  // The result is the name to start, not the full path where it was found.
  EXPECT_EQ(FindProgram("true.exe"), "true");
  EXPECT_EQ(FindProgram("/bin/true"), "/bin/true");
  EXPECT_TRUE(FindProgram("no-such-program-here").empty());
}

// Polls for up to about two seconds, because exec answers once the program has started, not when
// it has finished its work.
bool WaitFor(const std::filesystem::path& p) {
  for (int i = 0; i < 200 && !std::filesystem::exists(p); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return std::filesystem::exists(p);
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallAllBuiltins(); }
  test::BuiltinCaller call;
  test::TempDir dir;
};

TEST_F(ExecTest, ExecStartsAProgramAndReportsWhetherItStarted) {
  EXPECT_EQ(call.Call("exec", {call.Text("/bin/true")}), 1);
  EXPECT_EQ(call.Call("exec", {call.Text("true.exe --ignored")}), 1);
  EXPECT_EQ(call.Call("exec", {call.Text("no-such-program-here a")}), 0);
  EXPECT_EQ(call.Call("exec", {call.Text("")}), 0);
  EXPECT_EQ(call.Call("exec", {0}), 0);
}

// Read by a shell, the line would remove "keep" and touch "c".
TEST_F(ExecTest, NoShellReadsTheCommandLine) {
  dir.Write("keep", "");
  // Only the last path needs quotes, because its name contains a blank. touch thus gets three
  // paths.
  const std::string line = "touch " + dir.File("a;rm") + " " + dir.File("keep") + " \"" + dir.File("$(touch c)") + "\"";
  ASSERT_EQ(call.Call("exec", {call.Text(line)}), 1);
  ASSERT_TRUE(WaitFor(dir.path() / "$(touch c)"));
  EXPECT_TRUE(WaitFor(dir.path() / "a;rm"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "keep"));
  // A relative path, because a shell would have run the inner touch in the test's current
  // directory.
  EXPECT_FALSE(std::filesystem::exists("c"));
}

// Puts a small script in place of the desktop's opener. It writes its first argument to a file
// named after itself, so a test can compare exactly what arrived.
class ShellTest : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    // The opener records the one argument it gets.
    const std::string opener = dir.Write("opener", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.got\"\n");
    // The opener is started directly, so the file needs execute permission.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    SetDocumentOpener(opener);
  }
  // The opener setting outlives the fixture, so the usual command is put back.
  void TearDown() override { SetDocumentOpener("xdg-open"); }
  std::string Opened() {
    if (!WaitFor(dir.path() / "opener.got")) return "(nothing)";
    // The shell creates the file before printf fills it, so existence alone does not mean the text
    // is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return dir.Read("opener.got");
  }
};

// A null verb opens the document. The blank and the semicolon in its name neither split nor end
// the argument.
TEST_F(ShellTest, DocumentsGoToTheOpenerAsOneArgument) {
  const std::string doc = dir.Write("doc;rm x.txt", "text");
  EXPECT_EQ(call.Call("shell", {0, call.Text(doc), 0}), 1);
  EXPECT_EQ(Opened(), doc);
}

TEST_F(ShellTest, UrlsGoToTheOpenerUnchanged) {
  EXPECT_EQ(call.Call("shell", {call.Text("open"), call.Text("http://example.com/a;b?c=$(d)"), 0}), 1);
  EXPECT_EQ(Opened(), "http://example.com/a;b?c=$(d)");
}

// The verb is matched ignoring case. A program bypasses the opener, and its parameters are split
// like a command line, so the quotes do not reach touch.
TEST_F(ShellTest, ProgramsStartWithTheirParameters) {
  EXPECT_EQ(call.Call("shell", {call.Text("OPEN"), call.Text("touch"), call.Text("\"" + dir.File("p;q") + "\"")}), 1);
  EXPECT_TRUE(WaitFor(dir.path() / "p;q"));
}

// A missing file fails before the opener is started, and an unsupported verb fails even though its
// document exists.
TEST_F(ShellTest, MissingFilesAndOtherVerbsFail) {
  const std::string doc = dir.Write("doc.txt", "text");
  EXPECT_EQ(call.Call("shell", {0, call.Text(dir.File("missing.txt")), 0}), 0);
  EXPECT_EQ(call.Call("shell", {call.Text("print"), call.Text(doc), 0}), 0);
  EXPECT_EQ(call.Call("shell", {0, 0, 0}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "opener.got"));
}

}  // namespace
}  // namespace qelm
