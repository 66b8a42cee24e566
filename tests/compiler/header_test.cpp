// The script header declares every builtin, in table order, with its
// argument count.
#include <gtest/gtest.h>

#include <sstream>

#include "compile_support.h"
#include "support/script_host.h"
#include "vm/builtins.h"
#include "vm/vm.h"

namespace qelm::test {
namespace {

TEST(ScriptHeader, DeclaresTheBuiltinTableInOrder) {
  std::istringstream in(ReadFile(std::string(QELM_SOURCE_DIR) + "/include/qelm.h"));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Other header lines are skipped and do not advance n, so n is the table index of the next
    // #trap line.
    if (line.rfind("#trap", 0) != 0) continue;
    // "#trap TYPE NAME(PARAMS);"
    const size_t name_start = line.find(' ', 6) + 1, open = line.find('('), close = line.rfind(')');
    ASSERT_TRUE(line.rfind("#trap int ", 0) == 0 || line.rfind("#trap float ", 0) == 0) << line;
    // The positions found above are used for substr only after these checks. The line has to end
    // in ");" with nothing behind it.
    ASSERT_TRUE(open != std::string::npos && close == line.size() - 2 && line.back() == ';') << line;
    // Stops before GetBuiltin is asked for an index past the table when the header has too many
    // stubs.
    ASSERT_LT(n, kBuiltinCount);
    const BuiltinEntry& e = GetBuiltin(n);
    EXPECT_EQ(line.substr(name_start, open - name_start), e.name) << "builtin " << n;
    const std::string params = line.substr(open + 1, close - open - 1);
    // Parameters are counted by commas plus one, so "int a, int b" gives 2; an empty list has to
    // be treated apart to give 0.
    const int count = params.empty() ? 0 : static_cast<int>(std::count(params.begin(), params.end(), ',')) + 1;
    // A negative argc stands for no fixed count, and the header must then declare at least one
    // parameter.
    if (e.argc >= 0) {
      EXPECT_EQ(count, e.argc) << e.name;
    } else {
      EXPECT_GE(count, 1) << e.name;
    }
    ++n;
  }
  // Catches a header that ends before the table does.
  EXPECT_EQ(n, kBuiltinCount);
}

TEST(ScriptHeader, BindsEachStubToItsBuiltinNumber) {
  InstallScriptHost();
  const std::string dir = ScratchDir("header_compile");
  WriteFile(dir, "qelm.h", ReadFile(std::string(QELM_SOURCE_DIR) + "/include/qelm.h"));
  // A table of every stub's address, in table order.
  std::string table = "int (*stubs[313])() = {";
  for (int i = 0; i < kBuiltinCount; ++i) table += std::string(i ? ", " : "") + GetBuiltin(i).name;
  WriteFile(dir, "h.c", "#include \"qelm.h\"\n" + table + "};\nint main() { return 0; }\n");
  std::vector<std::string> errors;
  const ScriptAddr ctx = CompileProgram(TitlePath(dir, "h.c"), &errors);
  ASSERT_NE(ctx, 0u) << (errors.empty() ? "" : errors[0]);
  const VmContext* c = ContextAt(ctx);
  // The table of four-byte addresses is read from the very end of the program, so h.c must not
  // place any data behind it.
  const ScriptAddr stubs = c->program_base + static_cast<uint32_t>(c->program_size) - 4 * kBuiltinCount;
  for (int i = 0; i < kBuiltinCount; ++i) {
    uint32_t stub = 0;
    uint8_t op = 0, ret = 0;
    uint16_t number = 0;
    ASSERT_TRUE(Mem().Read32(stubs + 4u * static_cast<uint32_t>(i), stub));
    // A stub is four bytes long: the trap opcode, the builtin number in two bytes, and the return
    // opcode at offset 3.
    ASSERT_TRUE(Mem().Read8(stub, op) && Mem().Read16(stub + 1, number) && Mem().Read8(stub + 3, ret));
    EXPECT_EQ(op, kTrap) << GetBuiltin(i).name;
    EXPECT_EQ(number, i) << GetBuiltin(i).name;
    EXPECT_EQ(ret, kRet) << GetBuiltin(i).name;
  }
  FreeContext(ctx);
}

}  // namespace
}  // namespace qelm::test
