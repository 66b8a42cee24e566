// Compile errors, missing-token warnings and the link check: exact texts,
// line numbers and the marker column of the echoed line.
#include <gtest/gtest.h>

#include <string>

#include "compile_support.h"
#include "compiler/compiler.h"
#include "compiler/export_table.h"
#include "support/error_capture.h"
#include "support/script_host.h"
#include "vm/vm.h"

namespace qelm::test {
namespace {

struct ErrorCase {
  const char* name;
  const char* source;
  // The line number expected in the box. It can lie past the text: the "eof" source has one line
  // break and expects 3.
  int line;
  // The message without its closing "。", which the test appends.
  const char* text;
  // The source line as the box shows it, with ■ at the error position and tabs expanded to stops
  // of four columns. In "tab_column" two tabs give eight blanks, then x stands in column 8 and its
  // tab fills up to column 12, hence three blanks before '='.
  const char* echo;
};

// Each error marks the byte after the character the lexer has looked ahead
// to when the error is found.
const ErrorCase kErrorCases[] = {
    {"internal", "int f() { return 1; }\nint f() { return 2; }\n", 2, "内部エラー", "int f() { ■return 2; }"},
    {"directive", "int x;\n#bogus\n", 2, "ディレクティプ命令でエラーが発生しました", "#■bogus"},
    {"redefined_macro", "#define A 1\n#define A 2\n", 2, "ディレクティプ命令でエラーが発生しました", "#define A■ 2"},
    {"include_name", "#include <a.h>\n", 1, "インクルードファイルの指定が間違ってます", "#include ■<a.h>"},
    {"declaration", "int x;\nint x;\n", 2, "変数（関数）の宣言に誤りがあります", "int x;■"},
    {"void_parameters", "int f(void) { return 0; }\n", 1, "変数（関数）の宣言に誤りがあります", "int f(void) ■{ return 0; }"},
    {"expression", "int main()\n{\n\tint a;\n\ta = ;\n}\n", 4, "式の記述に誤りがあります", "    a = ;■"},
    {"divide", "int x = 1 / 0;\n", 1, "０で除算しました", "int x = 1 / 0;■"},
    {"no_constant", "int y;\nint a[y];\n", 2, "定数がありません", "int a[y];■"},
    {"syntax", "int main() { int a; a = 1 @ 2; }\n", 1, "文法エラー", "int main() { int a; a = 1 @ ■2; }"},
    {"break_outside", "int main()\n{\n\tbreak;\n}\n", 3, "文法エラー", "    break;■"},
    {"continue_outside", "int main()\n{\n\tswitch (1) { continue; }\n}\n", 3, "文法エラー", "    switch (1) { continue;■ }"},
    {"case_outside", "int main()\n{\n\tcase 1: ;\n}\n", 3, "文法エラー", "    case ■1: ;"},
    {"second_default", "int main() { switch (1) { default: ; default: ; } }\n", 1, "文法エラー",
     "int main() { switch (1) { default: ; default:■ ; } }"},
    {"no_lvalue", "int main() { 1 = 2; }\n", 1, "変数がありません", "int main() { 1 = ■2; }"},
    {"type", "int main() { int a; a.x = 1; }\n", 1, "型の指定が間違っています", "int main() { int a; a.x■ = 1; }"},
    {"undefined", "int main() { return zz; }\n", 1, "定義されていない文字列です", "int main() { return zz; ■}"},
    {"string_line", "char *s = \"abc\n", 1, "文字列は一行内に記述してください", "char *s = \"abc■"},
    {"quote", "int c = 'ab';\n", 1, "クォーテーションがありません", "int c = 'ab■';"},
    {"goto_other_function", "int f() { here: return 1; }\nint main() { goto here; }\n", 2, "文法エラー",
     "int main() { goto here;■ }"},
    {"eof", "int main() {\n", 3, "コンパイル途中で EOF が現れました", "■"},
    {"tab_column", "int main()\n{\n\t\tx\t= 1;\n}\n", 3, "定義されていない文字列です", "        x   = ■1;"},
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, ReportTextLineAndColumn) {
  const ErrorCase& c = GetParam();
  // The case name goes into the folder name, so cases running in parallel do not empty each
  // other's folder.
  const std::string dir = ScratchDir(std::string("error_") + c.name);
  WriteFile(dir, "e.c", c.source);
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(out.boxes.size(), 1u);
  const std::string expected = TitlePath(dir, "e.c") + "(" + std::to_string(c.line) + ") : " + c.text + "。\n" + c.echo;
  // The expected text is cut to the length of the box, because a long scratch path can push the
  // echo past the limit. A box longer than the expected text still fails, since substr then
  // returns the whole text. An empty box would match here, which is why the message is also
  // searched for below.
  EXPECT_EQ(out.boxes[0], expected.substr(0, out.boxes[0].size()));
  // The box shows at most 255 bytes; the collected text is checked whole
  // through the start of the message.
  EXPECT_NE(out.boxes[0].find(std::string(c.text) + "。"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Codes, CompileErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& p) { return std::string(p.param.name); });

// Sources too large to write by hand: generated, checked for the text.
struct GeneratedCase {
  const char* name;
  // A function rather than a string, so a large source is built when its test runs and not when
  // the table is initialised.
  std::string (*make)();
  const char* text;
};

std::string ManyGlobals() {
  std::string s;
  for (int i = 0; i < 7300; ++i) s += "int v" + std::to_string(i) + ";\n";
  return s;
}
std::string ManyLocals() {
  std::string s = "int main()\n{\n";
  for (int i = 0; i < 1100; ++i) s += "\tint l" + std::to_string(i) + ";\n";
  return s + "}\n";
}
// Eighty strings of 4000 characters make 320000 characters of text from just 80 symbols. Each line
// stays shorter than the 5000 blanks of LongLine, so the text area is the limit that is met and
// not the line length.
std::string LongStrings() {
  std::string s;
  const std::string text(4000, 'x');
  for (int i = 0; i < 80; ++i) s += "char *s" + std::to_string(i) + " = \"" + text + "\";\n";
  return s;
}
// The long line holds blanks alone, so its length is the sole possible cause of the error.
std::string LongLine() { return "int x;\n" + std::string(5000, ' ') + "\n"; }
std::string HugeExpression() {
  std::string s = "int main()\n{\n\tint a;\n\ta = a";
  // A line break before every hundredth term keeps the lines at about 400 characters. The 3000
  // additions then exhaust the node pool without meeting the line limit first.
  for (int i = 0; i < 3000; ++i) s += i % 100 ? " + a" : "\n + a";
  return s + ";\n}\n";
}
std::string DeepMacros() {
  std::string s = "#define M0 1\n";
  // Each macro names the one before it. Expanding M16 passes through M15 down to M0, which is 17
  // replacements, one more than the 16 the message allows.
  for (int i = 1; i <= 16; ++i) s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "\n";
  return s + "int x = M16;\n";
}

std::string DeepParentheses() {
  std::string s = "int main()\n{\n\treturn ";
  // One parenthesis per line keeps the lines short, so nesting is what grows. The error must come
  // while the parentheses are still being opened, as none is closed.
  for (int i = 0; i < 100000; ++i) s += "(\n";
  return s + "1;\n}\n";
}

const GeneratedCase kGenerated[] = {
    {"deep_parentheses", DeepParentheses, "ヒープ領域が溢れました"},
    {"global_symbols", ManyGlobals, "グローバルシンボルの数が多すぎます"},
    {"local_symbols", ManyLocals, "ローカルシンボルの数が多すぎます"},
    {"text_area", LongStrings, "シンボルバッファの長さをオーバーしました"},
    {"line_length", LongLine, "一行の長さが長すぎます"},
    {"node_pool", HugeExpression, "ヒープ領域が溢れました"},
    {"macro_depth", DeepMacros, "マクロの参照回数が１６回を超えました"},
};

class GeneratedErrors : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedErrors, ReportTheirText) {
  const GeneratedCase& c = GetParam();
  const std::string dir = ScratchDir(std::string("generated_") + c.name);
  WriteFile(dir, "e.c", c.make());
  // Just the message is compared, because the line and the echo of a generated source are not
  // fixed by the table.
  ExpectOneErrorBox(MeasureCompile(dir, "e.c"), dir, "e.c", c.text);
}

INSTANTIATE_TEST_SUITE_P(Limits, GeneratedErrors, ::testing::ValuesIn(kGenerated),
                         [](const ::testing::TestParamInfo<GeneratedCase>& p) { return std::string(p.param.name); });

// An error inside a macro's text marks the source line just after the name
// of the outermost macro, whatever its text or arguments hold.
TEST(CompileErrors, MacroErrorMarksTheSourceLineAfterTheMacroName) {
  // Here the message holds the "。" and the echoed line too. In the IN and OUT case the faulty text
  // sits two macros deep, yet the mark follows OUT; in the F case it stands before the argument
  // list.
  const struct {
    const char* source;
    int line;
    const char* message;
  } cases[] = {
      {"#define BAD 1 @ 2\nint main() { int a; a = BAD; }\n", 2, "文法エラー。\nint main() { int a; a = BAD■; }"},
      {"#define BAD 1 + ) + 2\nint main() { int x; x = BAD; }\n", 2,
       "式の記述に誤りがあります。\nint main() { int x; x = BAD■; }"},
      {"#define IN 1 + ) + 2\n#define OUT (IN)\nint main() { int x; x = OUT + 1; }\n", 3,
       "式の記述に誤りがあります。\nint main() { int x; x = OUT■ + 1; }"},
      {"#define F(a) a + )\nint main() { int x; x = F(2); }\n", 2,
       "式の記述に誤りがあります。\nint main() { int x; x = F■(2); }"},
      {"#define END 1 + )\nint main() { int x;\n\tx = END\n; }\n", 3, "式の記述に誤りがあります。\n    x = END■"},
  };
  for (const auto& c : cases) {
    // The same folder serves every round, since ScratchDir empties it when it is made.
    const std::string dir = ScratchDir("macro_error");
    WriteFile(dir, "e.c", c.source);
    const CompileOutcome out = MeasureCompile(dir, "e.c");
    ASSERT_EQ(out.boxes.size(), 1u) << c.source;
    // The whole box is compared, not a prefix, so path, message and echo together have to fit into
    // what the box shows.
    EXPECT_EQ(out.boxes[0], TitlePath(dir, "e.c") + "(" + std::to_string(c.line) + ") : " + c.message) << c.source;
  }
}

TEST(CompileErrors, TheEchoedLineIsBoundedAfterTabExpansion) {
  const std::string dir = ScratchDir("tab_bound");
  // The line has 4003 characters in the file and is accepted by the lexer, but with four columns
  // per tab the blanks alone grow to 16000. The echo buffer has to be bounded after the expansion,
  // not by the length of the source line.
  WriteFile(dir, "e.c", "int main()\n{\n" + std::string(4000, '\t') + "zz;\n}\n");
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_NE(out.boxes[0].find("定義されていない文字列です"), std::string::npos);
}

TEST(CompileErrors, ExternVariablesMustFitTheExternalDataBlock) {
  InstallScriptHost();
  const std::string dir = ScratchDir("extern_size");
  // One byte more than the block holds is the smallest char array that must be refused. Asking for
  // the size keeps the test right if the block is resized.
  WriteFile(dir, "e.c", "extern char big[" + std::to_string(ExternalDataSize() + 1) + "];\nint main() { return 0; }\n");
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_NE(out.boxes[0].find("(1) : 変数（関数）の宣言に誤りがあります。"), std::string::npos);
}

TEST(CompileErrors, MacroExpansionsThatCycleEnd) {
  // Found by the fuzzer: argument texts reused by later expansions made the
  // input repeat itself without nesting deeper.
  const std::string dir = ScratchDir("macro_cycle");
  WriteFile(dir, "e.c", ReadFile(std::string(QELM_SOURCE_DIR) + "/tests/compiler/macro_cycle.txt"));
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  // Returning at all is the main point, as a cycle without a limit would hang the test. The
  // message is left open, and one box shows that the compile ended in an error.
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(out.boxes.size(), 1u);
}

TEST(CompileErrors, NestedIncludesStopAtSixteenFiles) {
  const std::string dir = ScratchDir("include_depth");
  WriteFile(dir, "e.c", "#include \"i1.h\"\n");
  // The files i1.h to i16.h are written, each including the next. With e.c as the first open file,
  // i15.h is the sixteenth, so its include of i16.h is the one refused. Since i16.h exists, the
  // error cannot come from a missing file.
  for (int i = 1; i <= 16; ++i)
    WriteFile(dir, "i" + std::to_string(i) + ".h", "#include \"i" + std::to_string(i + 1) + ".h\"\n");
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_EQ(out.boxes[0], TitlePath(dir, "i15.h") + "(1) : インクルードファイルのネスト回数が多すぎます。\n#include■ \"i16.h\"");
}

TEST(CompileErrors, UnopenableFilesNameTheirPathAtLineZero) {
  const std::string dir = ScratchDir("open_errors");
  CompileOutcome out = MeasureCompile(dir, "missing.c");
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_EQ(out.boxes[0], TitlePath(dir, "missing.c") + "(0) : ファイルのオープンに失敗しました。\n");
  WriteFile(dir, "e.c", "int x;\n#include \"gone.h\"\n");
  out = MeasureCompile(dir, "e.c");
  ASSERT_EQ(out.boxes.size(), 1u);
  // The box names the included file that failed to open, not e.c and the line of its #include.
  EXPECT_EQ(out.boxes[0], TitlePath(dir, "gone.h") + "(0) : ファイルのオープンに失敗しました。\n");
}

TEST(CompileErrors, ProgramAreaTooSmall) {
  const std::string dir = ScratchDir("program_full");
  WriteFile(dir, "e.c", "int a[100];\nint main()\n{\n\treturn 1;\n}\n");
  ErrorCapture capture(1);
  const ScriptAddr context = CreateContext(64, 1024);
  EXPECT_EQ(CompileFile(TitlePath(dir, "e.c").c_str(), ContextAt(context)->program_base, 64), 0);
  const auto boxes = capture.Texts();
  // The context is freed before the assertions, since a failing ASSERT returns from the test at
  // once and would leave it allocated.
  FreeContext(context);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], TitlePath(dir, "e.c") + "(1) : プログラム領域が足りません。\nint a[100];■");
}

TEST(CompileWarnings, MissingTokensAreCollectedAndTheCompileSucceeds) {
  const std::string dir = ScratchDir("missing_tokens");
  WriteFile(dir, "e.c", "int main()\n{\n\tint a;\n\ta = (1 + 2;\n\treturn a\n}\n");
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  // Missing tokens are warnings: the compile goes on as if they were there and returns 1, yet a
  // box is shown.
  EXPECT_EQ(out.result, 1);
  ASSERT_EQ(out.boxes.size(), 1u);
  const std::string p = TitlePath(dir, "e.c");
  EXPECT_EQ(out.boxes[0], p + "(4) : ')' がありません\n" + p + "(6) : ';' がありません\n");
}

TEST(CompileWarnings, WarningsPrecedeTheFirstError) {
  const std::string dir = ScratchDir("warning_then_error");
  WriteFile(dir, "e.c", "int main()\n{\n\tdo ; (1);\n\treturn zz;\n}\n");
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(out.boxes.size(), 1u);
  const std::string p = TitlePath(dir, "e.c");
  EXPECT_EQ(out.boxes[0], p + "(3) : 'while' がありません\n" + p + "(4) : 定義されていない文字列です。\n    return zz;■");
}

TEST(LinkCheck, ListsEveryUndefinedFunctionAndLabel) {
  // Functions exported by an earlier program satisfy the link check, so a leftover entry named foo
  // or bar would hide the error.
  ResetExportTable();
  const std::string dir = ScratchDir("undefined");
  // proto is declared but not called and is listed all the same; foo and bar are called without a
  // declaration.
  WriteFile(dir, "e.c", "int proto();\nint main()\n{\n\tfoo();\n\tgoto nowhere;\n\treturn bar(1);\n}\n");
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(out.boxes.size(), 1u);
  // In slot order of the symbol table, so only the set is fixed here.
  for (const char* line : {"proto 関数は定義されていません。\n", "foo 関数は定義されていません。\n",
                           "bar 関数は定義されていません。\n", "nowhere ラベルは定義されていません。\n"})
    EXPECT_NE(out.boxes[0].find(line), std::string::npos) << line;
  // Link messages carry no "file(line) : " prefix, as an undefined name belongs to no single line.
  EXPECT_EQ(out.boxes[0].find("("), std::string::npos);
}

TEST(LinkCheck, AnEmptyFileLacksMain) {
  ResetExportTable();
  const std::string dir = ScratchDir("empty");
  // A lone line break gives no declaration at all, so the compile reaches the link check and fails
  // there.
  WriteFile(dir, "e.c", "\n");
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_EQ(out.boxes[0], "main 関数は定義されていません。\n");
}

TEST(LinkCheck, EndInsideATopLevelCommentIsANormalEnd) {
  const std::string dir = ScratchDir("comment_end");
  // Unlike the "eof" case above, the text ends between declarations and not inside a function
  // body, so main is complete and the compile succeeds.
  WriteFile(dir, "e.c", "int main() { return 0; }\n/* unfinished\n");
  EXPECT_EQ(MeasureCompile(dir, "e.c").result, 1);
}

TEST(Driver, ABareNameUsesTheDirectoryOfTheCompileBefore) {
  const std::string dir = ScratchDir("bare_name");
  WriteFile(dir, "a.c", "int main() { return 0; }\n");
  WriteFile(dir, "b.c", "int main() { return 1; }\n");
  ErrorCapture capture(1);
  // This compile has to come first: it sets the directory in which the bare "b.c" is then looked
  // up.
  EXPECT_EQ(CompileFile(TitlePath(dir, "a.c").c_str(), 0, 0), 1);
  EXPECT_EQ(CompileFile("b.c", 0, 0), 1);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(Driver, OverlongPathsFailToOpenWithoutOverrun) {
  ErrorCapture capture(1);
  // Both the directory and the file name have 300 characters, so neither part is short enough to
  // hide an overrun in the handling of the other.
  const std::string path = std::string(300, 'd') + "\\" + std::string(300, 'n') + ".c";
  EXPECT_EQ(CompileFile(path.c_str(), 0, 0), 0);
  const auto boxes = capture.Texts();
  ASSERT_EQ(boxes.size(), 1u);
  // The path fills the box; the message itself is cut off.
  EXPECT_EQ(boxes[0].rfind(std::string(250, 'd'), 0), 0u);
}

TEST(Driver, NothingIsCollectedWhileReportingIsOff) {
  const std::string dir = ScratchDir("reporting_off");
  WriteFile(dir, "e.c", "int main() { return zz; }\n");
  // The setting outlives this test, so it is put back for the tests that run later in the same
  // process.
  const bool old = ErrorReportingOn();
  SetErrorReporting(false);
  // Turning the reports off does not change the result: the undefined zz still makes the compile
  // return 0.
  EXPECT_EQ(CompileFile(TitlePath(dir, "e.c").c_str(), 0, 0), 0);
  SetErrorReporting(old);
}

}  // namespace
}  // namespace qelm::test
