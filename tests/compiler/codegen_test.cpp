// The bytes the compiler writes: program image layout, label chains, the
// register spill and the agreement of the measuring and the real pass.
#include <gtest/gtest.h>

#include <filesystem>

#include "compile_support.h"
#include "compiler/compiler.h"
#include "support/error_capture.h"
#include "support/script_host.h"
#include "vm/vm.h"

namespace qelm::test {
namespace {

// Copies the program area out of script memory, so the bytes stay readable after the context is
// freed. The context must still be live at the call.
std::vector<uint8_t> ImageOf(ScriptAddr context) {
  const VmContext* c = ContextAt(context);
  const uint8_t* p = Mem().Span(c->program_base, static_cast<uint32_t>(c->program_size));
  return std::vector<uint8_t>(p, p + c->program_size);
}

// Reads four bytes as a little-endian word: 44 33 22 11 becomes 0x11223344. The caller keeps at +
// 3 inside the image.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

TEST(ProgramImage, CodeStartsWithAJumpToMainAndDataLiesAtTheEnd) {
  InstallScriptHost();
  const std::string dir = ScratchDir("image");
  WriteFile(dir, "p.c", "int g = 0x11223344;\nint main()\n{\n\treturn 1;\n}\n");
  const ScriptAddr ctx = CompileProgram(TitlePath(dir, "p.c"));
  ASSERT_NE(ctx, 0u);
  const uint32_t base = ContextAt(ctx)->program_base;
  const std::vector<uint8_t> b = ImageOf(ctx);
  // The jump takes 5 bytes, enter 5, the move 6, leave 5 and ret 1, so the code ends at offset 22
  // and g fills 22 to 25, low byte first. The zeros after kJmp only hold the place of an address
  // that depends on where the area was allocated.
  const std::vector<uint8_t> code = {kJmp, 0, 0, 0, 0, kEnter, 0, 0, 0, 0, kMovRI, 0x00, 1, 0, 0, 0,
                                     kLeave, 0, 0, 0, 0, kRet, 0x44, 0x33, 0x22, 0x11};
  ASSERT_EQ(b.size(), code.size());
  EXPECT_EQ(Word(b, 1), base + 5);
  for (size_t i = 0; i < code.size(); ++i) {
    if (i < 1 || i > 4) {
      EXPECT_EQ(b[i], code[i]) << "byte " << i;
    }
  }
  FreeContext(ctx);
}

TEST(ProgramImage, ForwardJumpsArePatchedAndBackwardJumpsWrittenDirectly) {
  InstallScriptHost();
  const std::string dir = ScratchDir("jumps");
  WriteFile(dir, "j.c", "int main()\n{\n\tint i;\n\ti = 0;\n\twhile (i < 3) i++;\n\treturn i;\n}\n");
  const ScriptAddr ctx = CompileProgram(TitlePath(dir, "j.c"));
  ASSERT_NE(ctx, 0u);
  const uint32_t base = ContextAt(ctx)->program_base;
  const std::vector<uint8_t> b = ImageOf(ctx);
  // enter, movl r0,$0, movl -24(r6),r0, then the loop test at offset 22.
  const size_t test = 22;
  size_t jge = 0, jmp = 0;
  // Steps by instruction length so that operand bytes are not taken for opcodes. Starting at the
  // loop test leaves out the jump to main at offset 0, which also lets 0 mean not found. The
  // five-byte bound keeps the operand that Word reads inside the image.
  for (size_t i = test; i + 5 <= b.size(); i += static_cast<size_t>(InstructionLength(b[i]))) {
    if (b[i] == kJge) jge = i;
    if (b[i] == kJmp) jmp = i;
  }
  ASSERT_TRUE(jge && jmp);
  EXPECT_EQ(Word(b, jmp + 1), base + test);
  // The exit jump goes to the instruction after the five-byte back jump, an address not yet known
  // when the jge is written.
  EXPECT_EQ(Word(b, jge + 1), base + jmp + 5);
  EXPECT_EQ(RunContext(ctx), 1);
  EXPECT_EQ(ContextAt(ctx)->r[0], 3u);
  FreeContext(ctx);
}

int CountOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Compiles the source with the listing on and returns the text of s.txt. The listing is expected
// in the current directory, so that is switched to dir for the compile; both it and the listing
// flags outlast the call and are put back before returning.
std::string ListingOf(const std::string& dir, const std::string& source) {
  WriteFile(dir, "s.c", source);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  ErrorCapture capture(1);
  SetListingFlags(true, false);
  CompileFile(TitlePath(dir, "s.c").c_str(), 0, 0);
  SetListingFlags(false, false);
  std::filesystem::current_path(old);
  return ReadFile(dir + "/s.txt");
}

// r6 and r7 are the frame and stack pointers, which leaves r0 to r5 for six pending values. The
// seventh forces one push, matched by one pop.
TEST(RegisterSpill, SevenPendingValuesSpillOneRegisterWithoutLosingAPendingValue) {
  const std::string dir = ScratchDir("spill7");
  const std::string text = ListingOf(
      dir, "int a, b, c, d, e, f, g;\nint main()\n{\n\treturn a + b + c + d + e + f + g;\n}\n");
  EXPECT_EQ(CountOf(text, "\tpush\t"), 1);
  EXPECT_EQ(CountOf(text, "\tpop\t"), 1);
  // The spilled value comes back into a register that holds nothing pending:
  // the oldest pending value (g, in r0) is the one pushed.
  EXPECT_NE(text.find("\tpush\tr0\r\n"), std::string::npos);
}

TEST(RegisterSpill, DeepExpressionsComputeTheirValues) {
  InstallScriptHost();
  const std::string dir = ScratchDir("spill_run");
  std::string sum = "v0", nested = "v0", decl = "int v0";
  for (int i = 1; i < 24; ++i) {
    // The sum stays flat while the differences nest 23 parentheses deep on the left. Subtraction
    // depends on operand order, so a spilled value that came back on the wrong side would change
    // the result.
    sum += " + v" + std::to_string(i);
    nested = "(" + nested + " - v" + std::to_string(i) + ")";
    decl += ", v" + std::to_string(i);
  }
  std::string init;
  for (int i = 0; i < 24; ++i) init += "\tv" + std::to_string(i) + " = " + std::to_string(i + 1) + ";\n";
  WriteFile(dir, "d.c", decl + ";\nint main()\n{\n" + init + "\treturn (" + sum + ") * 1000 + (" + nested + ");\n}\n");
  const ScriptAddr ctx = CompileProgram(TitlePath(dir, "d.c"));
  ASSERT_NE(ctx, 0u);
  EXPECT_EQ(RunContext(ctx), 1);
  // sum 1..24 = 300; 1 - (2 + ... + 24) = -298
  EXPECT_EQ(static_cast<int32_t>(ContextAt(ctx)->r[0]), 300 * 1000 - 298);
  FreeContext(ctx);
}

TEST(Nesting, LongElseIfChainsCompileAndRun) {
  InstallScriptHost();
  const std::string dir = ScratchDir("else_if");
  std::string s = "int main()\n{\n\tint x;\n\tx = 1200;\n\tif (x == 0) x = -1;\n";
  // Each else-if sits in the else of the one before, so the statements nest about 1500 deep. With
  // x at 1200, the branch for 1200 sets it to 2400.
  for (int i = 1; i < 1500; ++i) s += "\telse if (x == " + std::to_string(i) + ") x = " + std::to_string(i * 2) + ";\n";
  WriteFile(dir, "c.c", s + "\treturn x;\n}\n");
  const ScriptAddr ctx = CompileProgram(TitlePath(dir, "c.c"));
  ASSERT_NE(ctx, 0u);
  EXPECT_EQ(RunContext(ctx), 1);
  EXPECT_EQ(ContextAt(ctx)->r[0], 2400u);
  FreeContext(ctx);
}

// Any number of consecutive case labels share one body.
TEST(Nesting, ManyConsecutiveCaseLabelsShareOneBody) {
  InstallScriptHost();
  const std::string dir = ScratchDir("case_run");
  std::string s = "int pick(int v)\n{\n\tswitch (v) {\n";
  for (int i = 0; i < 300; ++i) s += "\tcase " + std::to_string(i * 3) + ":\n";
  s += "\t\treturn 1;\n\tdefault:\n\t\treturn 2;\n\t}\n\treturn 0;\n}\n";
  // The labels are the multiples of 3 from 0 to 897. The first, the last and 450 return 1, while 1
  // takes the default and returns 2; the decimal weights keep the four results apart as 1112.
  s += "int main() { return pick(0) * 1000 + pick(299 * 3) * 100 + pick(450) * 10 + pick(1); }\n";
  WriteFile(dir, "c.c", s);
  const ScriptAddr ctx = CompileProgram(TitlePath(dir, "c.c"));
  ASSERT_NE(ctx, 0u);
  EXPECT_EQ(RunContext(ctx), 1);
  EXPECT_EQ(ContextAt(ctx)->r[0], 1112u);
  FreeContext(ctx);
}

TEST(TwoPasses, MeasuringAndFillingGiveTheSameSizes) {
  InstallScriptHost();
  namespace fs = std::filesystem;
  const std::string dir = ScratchDir("two_passes");
  for (const auto& e : fs::directory_iterator(ScriptsDir())) fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
  fs::copy_file(fs::path(QELM_SOURCE_DIR) / "include" / "qelm.h", fs::path(dir) / "qelm.h");
  ErrorCapture capture(1);
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".c" || e.path().filename().string().rfind("share_", 0) == 0) continue;
    const std::string path = TitlePath(dir, e.path().filename().string());
    ASSERT_EQ(CompileFile(path.c_str(), 0, 0), 1) << path;
    // Kept before the second compile, because the same two functions then report that compile's
    // figures.
    const uint32_t code = CodeLength(), data = DataSize();
    // The area has exactly the measured size, so the filling pass gets no spare room. The program
    // is not run here, so the stack size has no bearing on the result.
    const ScriptAddr ctx = CreateContext(code + data, 4096);
    ASSERT_EQ(CompileFile(path.c_str(), ContextAt(ctx)->program_base, code + data), 1) << path;
    EXPECT_EQ(CodeLength(), code) << path;
    EXPECT_EQ(DataSize(), data) << path;
    FreeContext(ctx);
  }
}

}  // namespace
}  // namespace qelm::test
