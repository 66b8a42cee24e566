// Programs sharing extern variables and exported functions.
#include <gtest/gtest.h>

#include <filesystem>

#include "compile_support.h"
#include "compiler/compiler.h"
#include "compiler/export_table.h"
#include "support/script_host.h"
#include "vm/vm.h"

namespace qelm::test {
namespace {

namespace fs = std::filesystem;

std::string SharedDir() {
  const std::string dir = ScratchDir("shared_programs");
  // The copies are made without an overwrite option, so copy_file throws if a target exists. That
  // works because ScratchDir has just emptied the folder.
  for (const char* name : {"share_first.c", "share_second.c", "share_shuffled.c", "lib_shared.h"})
    fs::copy_file(fs::path(ScriptsDir()) / name, fs::path(dir) / name);
  fs::copy_file(fs::path(QELM_SOURCE_DIR) / "include" / "qelm.h", fs::path(dir) / "qelm.h");
  return dir;
}

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScriptHost();
    // Extern variables live outside any program's own area and keep their values between programs.
    // Clearing the start of the block hides what an earlier test left there.
    std::memset(Mem().Span(ExternalDataAddress(), 64), 0, 64);
    dir_ = SharedDir();
  }
  std::string dir_;
};

TEST_F(Exports, ASecondProgramCallsTheFirstsExportsAndSharesItsExternVariables) {
  // Passing true leaves the first program's context alive for the FreeContext at the end. Its
  // exports have to exist while the other programs compile and run.
  const ScriptResult first = CompileAndRun(TitlePath(dir_, "share_first.c"), true);
  ASSERT_TRUE(first.compiled);
  EXPECT_EQ(first.lines, std::vector<std::string>{"8"});
  EXPECT_EQ(ExportCount(), 2);
  const ScriptResult second = CompileAndRun(TitlePath(dir_, "share_second.c"));
  ASSERT_TRUE(second.compiled) << (second.errors.empty() ? "" : second.errors[0]);
  EXPECT_EQ(second.lines, (std::vector<std::string>{"40 7 ok", "42", "41", "41"}));
  // The three programs run in this order on one extern block, which is cleared in SetUp and not
  // between the runs.
  const ScriptResult shuffled = CompileAndRun(TitlePath(dir_, "share_shuffled.c"));
  EXPECT_EQ(shuffled.lines, (std::vector<std::string>{"41 7"}));
  FreeContext(first.context);
}

TEST_F(Exports, FreeingTheExportingAreaWithdrawsItsEntries) {
  const ScriptResult first = CompileAndRun(TitlePath(dir_, "share_first.c"), true);
  ASSERT_TRUE(first.compiled);
  // With nullptr the lookup just tells whether the name exists, without returning the entry.
  ASSERT_TRUE(FindExport("twice", nullptr));
  FreeContext(first.context);
  EXPECT_FALSE(FindExport("twice", nullptr));
  EXPECT_EQ(ExportCount(), 0);
  // The second program depends on the withdrawn functions, so it no longer compiles.
  const ScriptResult second = CompileAndRun(TitlePath(dir_, "share_second.c"));
  EXPECT_FALSE(second.compiled);
}

TEST_F(Exports, OnlyASuccessfulCompileCommitsItsEntries) {
  // early is complete before the error in main is met, so its entry must be held back until the
  // whole compile has succeeded.
  WriteFile(dir_, "broken.c", "extern int early() { return 1; }\nint main() { return zz; }\n");
  std::vector<std::string> errors;
  EXPECT_EQ(CompileProgram(TitlePath(dir_, "broken.c"), &errors), 0u);
  EXPECT_FALSE(FindExport("early", nullptr));
  // A measuring compile never writes entries either.
  WriteFile(dir_, "fine.c", "extern int later() { return 1; }\nint main() { return 0; }\n");
  EXPECT_EQ(CompileFile(TitlePath(dir_, "fine.c").c_str(), 0, 0), 1);
  EXPECT_FALSE(FindExport("later", nullptr));
}

TEST_F(Exports, ALaterDefinitionReplacesAnEarlierOne) {
  WriteFile(dir_, "a.c", "extern int which() { return 1; }\nint main() { return 0; }\n");
  WriteFile(dir_, "b.c", "extern int which() { return 2; }\nint main() { return 0; }\n");
  const ScriptAddr a = CompileProgram(TitlePath(dir_, "a.c"));
  const ScriptAddr b = CompileProgram(TitlePath(dir_, "b.c"));
  ASSERT_TRUE(a && b);
  // The second definition takes over the entry instead of adding one.
  EXPECT_EQ(ExportCount(), 1);
  ExportEntry entry;
  ASSERT_TRUE(FindExport("which", &entry));
  // A program starts with a five-byte jump to main, so the first function of b.c begins at offset
  // 5. Measuring from b's base proves that the entry points into b and not into a.
  EXPECT_EQ(entry.address - ContextAt(b)->program_base, 5u);
  // The entry now belongs to b, so freeing a must leave it in place.
  FreeContext(a);
  EXPECT_TRUE(FindExport("which", nullptr));
  FreeContext(b);
  EXPECT_FALSE(FindExport("which", nullptr));
}

TEST_F(Exports, NamesOfThirtyTwoCharactersAreRefused) {
  WriteFile(dir_, "long.c", "extern int " + std::string(32, 'n') + "() { return 1; }\nint main() { return 0; }\n");
  std::vector<std::string> errors;
  EXPECT_EQ(CompileProgram(TitlePath(dir_, "long.c"), &errors), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("変数（関数）の宣言に誤りがあります"), std::string::npos);
}

TEST_F(Exports, TheTableHoldsFiveHundredTwelveEntries) {
  std::string many;
  // The functions e0 to e511 fill the table exactly, so a single further export in another program
  // is the first to be refused.
  for (int i = 0; i < 512; ++i) many += "extern int e" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
  WriteFile(dir_, "full.c", many + "int main() { return 0; }\n");
  WriteFile(dir_, "over.c", "extern int one_more() { return 1; }\nint main() { return 0; }\n");
  const ScriptAddr full = CompileProgram(TitlePath(dir_, "full.c"));
  ASSERT_NE(full, 0u);
  EXPECT_EQ(ExportCount(), 512);
  std::vector<std::string> errors;
  EXPECT_EQ(CompileProgram(TitlePath(dir_, "over.c"), &errors), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("(1) : 変数（関数）の宣言に誤りがあります。"), std::string::npos);
  // Freeing one context withdraws the 512 entries it owns in one go.
  FreeContext(full);
  EXPECT_EQ(ExportCount(), 0);
}

// "extern" before a struct or union that defines its members applies to the
// declarators after the closing brace, as it does before any other type.
TEST_F(Exports, ExternBeforeAStructBodyStillApplies) {
  WriteFile(dir_, "body.c",
            "extern struct pt { int x; int y; } corner;\n"
            "extern union { int i; char c[8]; } both;\n"
            "extern struct pt *make() { return &corner; }\n"
            "int main() { return 0; }\n");
  EXPECT_EQ(CompileFile(TitlePath(dir_, "body.c").c_str(), 0, 0), 1);
  // corner takes 8 bytes for its two ints and both takes the 8 bytes of its largest member, c,
  // which gives 16. DataSize of 0 shows that neither fell into the program's own data. The sizes
  // are read before the next compile.
  EXPECT_EQ(CompileExternalDataSize(), 16u);
  EXPECT_EQ(DataSize(), 0u);
  const ScriptAddr program = CompileProgram(TitlePath(dir_, "body.c"));
  ASSERT_NE(program, 0u);
  EXPECT_TRUE(FindExport("make", nullptr));
  // Here the braces stand in the return type of a function, so extern has to reach past them to
  // export fresh.
  WriteFile(dir_, "fn.c",
            "extern struct q { int a; } *fresh() { return 0; }\n"
            "int main() { return 0; }\n");
  const ScriptAddr second = CompileProgram(TitlePath(dir_, "fn.c"));
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(FindExport("fresh", nullptr));
  FreeContext(second);
  FreeContext(program);
}

TEST_F(Exports, ResetEmptiesTheTable) {
  const ScriptResult first = CompileAndRun(TitlePath(dir_, "share_first.c"), true);
  ASSERT_TRUE(first.compiled);
  // The table is emptied while the exporting context still exists, and freeing that context
  // afterwards must cope with entries that are already gone.
  ResetExportTable();
  EXPECT_EQ(ExportCount(), 0);
  FreeContext(first.context);
}

}  // namespace
}  // namespace qelm::test
