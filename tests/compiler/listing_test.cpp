// Listing files, checked against listings written by hand from the code
// patterns of the compiler (CR LF line ends).
#include <gtest/gtest.h>

#include <filesystem>

#include "compile_support.h"
#include "compiler/compiler.h"
#include "support/error_capture.h"
#include "support/script_host.h"

namespace qelm::test {
namespace {

// Lets the expected listings be written with plain "\n". The input must not hold "\r\n" already,
// or the "\r" would be doubled.
std::string Crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Compiles dir\name (measuring) with the listing on and returns the listing
// written into the current directory, which is `dir` meanwhile.
std::string ListingOf(const std::string& dir, const std::string& name, bool echo) {
  // The current directory belongs to the whole process, so it is saved here and restored before
  // the listing is read.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  ErrorCapture capture(1);
  SetListingFlags(true, echo);
  // The result is ignored on purpose of the callers: a compile that fails the link check leaves a
  // listing too, and one test below compares it.
  CompileFile(TitlePath(dir, name).c_str(), 0, 0);
  // The flags outlive the compile; left on, later compiles in this process would write listings as
  // well.
  SetListingFlags(false, false);
  std::filesystem::current_path(old);
  // The listing takes the source's name up to the last dot, so "one.c" is read back as "one.txt".
  return ReadFile(dir + "/" + name.substr(0, name.rfind('.')) + ".txt");
}

// The external data size is fixed at 0 here, so a program with extern variables needs its summary
// written out.
std::string Summary(int lines, int labels, int code, int data) {
  return "\n;==================================================\n"
         "; Compiled " + std::to_string(lines) + " lines.\n"
         "; Total internal labels  : " + std::to_string(labels) + ".\n"
         "; Total program size : " + std::to_string(code) + " bytes.\n"
         "; Total data size : " + std::to_string(data) + " bytes.\n"
         "; Total external data size : 0 bytes.\n\n";
}

TEST(Listing, ReturnOfAConstant) {
  const std::string dir = ScratchDir("listing_return");
  WriteFile(dir, "one.c", "int main()\n{\n\treturn 1;\n}\n");
  // The 22 bytes are 5 for the jump, 5 for enter, 6 for movl, 5 for leave and 1 for ret. The line
  // count is one more than the line breaks of the source: four breaks give 5.
  const std::string expected =
      ".file \"one.c\"\n.text\n\n"
      "\tjmp\t\t_1\n"
      "_1:\n.global main, @function\nmain:\n"
      "\tenter\n"
      "\tmovl\tr0, $1\n"
      "_2:\n\tleave\n\tret\n\n" +
      Summary(5, 2, 22, 0);
  EXPECT_EQ(ListingOf(dir, "one.c", false), Crlf(expected));
}

TEST(Listing, LoopsConditionsAndVariables) {
  const std::string dir = ScratchDir("listing_loop");
  WriteFile(dir, "loop.c",
            "int g;\nint main()\n{\n\tint i;\n\ti = 0;\n\twhile (i < 10)\n\t\ti++;\n"
            "\tif (g)\n\t\tg = i;\n\treturn i;\n}\n");
  // Labels are numbered when they are created, not where they are placed, so the loop's end _3
  // comes after its start _4. The loop test is inverted: i - 10 is computed and jge leaves the
  // loop once i reaches 10. The local i is addressed through r6, the global g by its name.
  const std::string expected =
      ".file \"loop.c\"\n.text\n\n"
      "\tjmp\t\t_1\n"
      "_1:\n.global main, @function\nmain:\n"
      "\tenter\n"
      "\tmovl\tr0, $0\n"
      "\tmovl\t-24(r6), r0\n"
      "_4:\n"
      "\tmovl\tr0, $10\n"
      "\tmovl\tr1, -24(r6)\n"
      "\tsub\t\tr1, r0\n"
      "\tjge\t\t_3\n"
      "\tlea\t\tr0, -24(r6)\n"
      "\tpostop\tr0, 1\n"
      "\tjmp\t\t_4\n"
      "_3:\n"
      "\tzerol\tg\n"
      "\tje\t\t_5\n"
      "\tmovl\tr0, -24(r6)\n"
      "\tmovl\tg, r0\n"
      "_5:\n"
      "\tmovl\tr0, -24(r6)\n"
      "_2:\n\tleave\n\tret\n\n" +
      Summary(12, 5, 92, 4);
  EXPECT_EQ(ListingOf(dir, "loop.c", false), Crlf(expected));
}

TEST(Listing, InitialisedDataAndStrings) {
  const std::string dir = ScratchDir("listing_data");
  WriteFile(dir, "data.c", "char s[5] = { 1, 2 };\nchar *t = \"a\\\"b\\n\";\nint main()\n{\n\treturn 0;\n}\n");
  // Initialised data is listed before main, and the opening jump leads past it. The two given
  // bytes of s are followed by dup(3) for the rest of its five. The data size of 14 is 5 for s, 4
  // for the pointer t and 5 for the string, whose quote, line feed and closing zero count as one
  // byte each.
  const std::string expected =
      ".file \"data.c\"\n.text\n\n"
      "\tjmp\t\t_1\n"
      ".global\ts\ns:\n\t.byte 1\n\t.byte 2\n\t.byte ? dup(3)\n"
      ".global\tt\nt:\n\t.ascii \"a\\\"b\\n\\0\"\n"
      "_1:\n.global main, @function\nmain:\n"
      "\tenter\n"
      "\tmovl\tr0, $0\n"
      "_2:\n\tleave\n\tret\n\n" +
      Summary(7, 2, 22, 14);
  EXPECT_EQ(ListingOf(dir, "data.c", false), Crlf(expected));
}

TEST(Listing, CallsPushTheLastArgumentFirst) {
  const std::string dir = ScratchDir("listing_call");
  WriteFile(dir, "call.c", "int f(a, b, c) { return c; }\nint main()\n{\n\tf(1, 2, 3);\n}\n");
  // Pushing 3, 2, 1 leaves the first argument at the lowest address. With four bytes per argument,
  // c lies 8 bytes above a, at 16(r6). The caller removes the arguments itself by adding 3 * 4 =
  // 12 to r7. The jump to main takes label _1 before f is compiled, so f starts at _2.
  const std::string expected =
      ".file \"call.c\"\n.text\n\n"
      "\tjmp\t\t_1\n"
      "_2:\n.global f, @function\nf:\n"
      "\tenter\n"
      "\tmovl\tr0, 16(r6)\n"
      "_3:\n\tleave\n\tret\n\n"
      "_1:\n.global main, @function\nmain:\n"
      "\tenter\n"
      "\tpush\t$3\n\tpush\t$2\n\tpush\t$1\n"
      "\tcall\tf\n"
      "\tadd\t\tr7, $12\n"
      "_4:\n\tleave\n\tret\n\n" +
      Summary(6, 4, 5 + 5 + 6 + 5 + 1 + 5 + 15 + 5 + 6 + 5 + 1, 0);
  EXPECT_EQ(ListingOf(dir, "call.c", false), Crlf(expected));
}

TEST(Listing, SwitchWithTheDefaultBetweenCases) {
  const std::string dir = ScratchDir("listing_switch");
  WriteFile(dir, "sw.c",
            "int main()\n{\n\tint x, y;\n\tx = 2;\n\tswitch (x) {\n\tcase 1:\n\t\ty = 10;\n\t\tbreak;\n"
            "\tdefault:\n\t\ty = 0;\n\tcase 2:\n\t\ty = 20;\n\t}\n\treturn y;\n}\n");
  // The comparisons stand between the bodies, so falling from one body into the next needs a jump
  // over the comparison: default ends with a jump to _7, past the test for 2 at _5. When no case
  // matches, control arrives at _8 and goes back to the default body at _6. With x = 2 the first
  // test leads to _5, the second matches, and y becomes 20.
  const std::string expected =
      ".file \"sw.c\"\n.text\n\n"
      "\tjmp\t\t_1\n"
      "_1:\n.global main, @function\nmain:\n"
      "\tenter\n"
      "\tmovl\tr0, $2\n\tmovl\t-24(r6), r0\n"
      "\tmovl\tr0, -24(r6)\n"
      "\tcmp\t\tr0, $1\n\tjne\t\t_5\n"
      "_4:\n"
      "\tmovl\tr0, $10\n\tmovl\t-28(r6), r0\n"
      "\tjmp\t\t_3\n"
      "_6:\n"
      "\tmovl\tr0, $0\n\tmovl\t-28(r6), r0\n"
      "\tjmp\t\t_7\n"
      "_5:\n"
      "\tcmp\t\tr0, $2\n\tjne\t\t_8\n"
      "_7:\n"
      "\tmovl\tr0, $20\n\tmovl\t-28(r6), r0\n"
      "\tjmp\t\t_9\n"
      "_8:\n"
      "\tjmp\t\t_6\n"
      "_9:\n"
      "_3:\n"
      "\tmovl\tr0, -28(r6)\n"
      "_2:\n\tleave\n\tret\n\n" +
      Summary(16, 9, 118, 0);
  EXPECT_EQ(ListingOf(dir, "sw.c", false), Crlf(expected));
}

// The extern variables close the listing as ".comm" lines; the summary
// follows only when the link check passes.
TEST(Listing, CommLinesAlwaysTheSummaryOnlyAfterALinkedProgram) {
  InstallScriptHost();
  const std::string dir = ScratchDir("listing_comm");
  // Both sources below begin with the same code, so this start is shared by the two comparisons.
  const std::string head =
      ".file \"c.c\"\n.text\n\n"
      "\tjmp\t\t_1\n"
      "_1:\n.global main, @function\nmain:\n"
      "\tenter\n";
  // f is not defined, so the link check fails and the listing ends after the .comm line.
  WriteFile(dir, "c.c", "extern int e;\nint h;\nint main()\n{\n\treturn f();\n}\n");
  EXPECT_EQ(ListingOf(dir, "c.c", false),
            Crlf(head + "\tcall\tf\n_2:\n\tleave\n\tret\n\n.comm e, 4\n"));
  // The same file is written again with the call replaced. h has no initial value and so no line
  // of its own; it appears just as the 4 bytes of data, while e makes up the 4 external bytes.
  WriteFile(dir, "c.c", "extern int e;\nint h;\nint main()\n{\n\treturn 0;\n}\n");
  EXPECT_EQ(ListingOf(dir, "c.c", false),
            Crlf(head + "\tmovl\tr0, $0\n_2:\n\tleave\n\tret\n\n.comm e, 4\n" +
                 "\n;==================================================\n"
                 "; Compiled 7 lines.\n"
                 "; Total internal labels  : 2.\n"
                 "; Total program size : 22 bytes.\n"
                 "; Total data size : 4 bytes.\n"
                 "; Total external data size : 4 bytes.\n\n"));
}

TEST(Listing, EchoLinesAppearOnlyWithTheEchoFlag) {
  const std::string dir = ScratchDir("listing_echo");
  // The third line is left empty to show that the echo skips it.
  WriteFile(dir, "echo.c", "int main()\n{\n\n\treturn 1;\n}\n");
  const std::string with = ListingOf(dir, "echo.c", true);
  // An echoed line is "*", a tab and the source line with its own indentation, hence two tabs
  // before return.
  EXPECT_NE(with.find("*\tint main()\r\n"), std::string::npos);
  EXPECT_NE(with.find("*\t\treturn 1;\r\n"), std::string::npos);
  EXPECT_EQ(with.find("*\t\r\n"), std::string::npos);  // empty lines are skipped
  EXPECT_EQ(ListingOf(dir, "echo.c", false).find("*\t"), std::string::npos);
}

TEST(Listing, LinesHoldingANulByteAreEchoedUpToIt) {
  // Found by fuzzing: such a line once made the echo write before its buffer.
  const std::string dir = ScratchDir("listing_nul");
  // The length has to be given, because a string built from the bare literal would end at its
  // first NUL byte. The 36 bytes run up to and including the last line break.
  WriteFile(dir, "nul.c", std::string("//\n\n\0\nint main() { return 0; }\nx\0y;\n", 36));
  const std::string text = ListingOf(dir, "nul.c", true);
  // A line holding just a NUL byte is echoed as an empty line, whereas a line with no bytes at all
  // is skipped.
  EXPECT_NE(text.find("*\t\r\n"), std::string::npos);
  EXPECT_NE(text.find("*\tint main() { return 0; }\r\n"), std::string::npos);
  // The rest of the line, "y;", lies behind the NUL byte and is not echoed.
  EXPECT_NE(text.find("*\tx\r\n"), std::string::npos);
}

TEST(Listing, AsmBlocksAreListedNotCompiled) {
  const std::string dir = ScratchDir("listing_asm");
  WriteFile(dir, "asm.c", "#asm\n\tanything at all\n#endasm\nint main() { return 0; }\n");
  const std::string text = ListingOf(dir, "asm.c", false);
  EXPECT_NE(text.find("\tanything at all\r\n"), std::string::npos);
  // 22 bytes is the size of a lone main returning a constant, so the block added no code. Its text
  // would not compile as a program, which shows that it was copied through.
  EXPECT_NE(text.find("; Total program size : 22 bytes."), std::string::npos);
}

}  // namespace
}  // namespace qelm::test
