// The script header declares every builtin, in table order, with its
// argument count.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "compile_support.h"
#include "vm/builtins.h"

namespace qelm::test {
namespace {

TEST(ScriptHeader, DeclaresTheBuiltinTableInOrder) {
  std::istringstream in(ReadFile(std::string(QELM_SOURCE_DIR) + "/include/qelm.h"));
  const std::regex trap(R"(^#trap (int|float) (\w+)\(([^)]*)\);$)");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.rfind("#trap", 0) != 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, trap)) << line;
    ASSERT_LT(n, kBuiltinCount);
    const BuiltinEntry& e = GetBuiltin(n);
    EXPECT_EQ(m[2].str(), e.name) << "builtin " << n;
    const std::string params = m[3].str();
    const int count = params.empty() ? 0 : static_cast<int>(std::count(params.begin(), params.end(), ',')) + 1;
    if (e.argc >= 0)
      EXPECT_EQ(count, e.argc) << e.name;
    else
      EXPECT_GE(count, 1) << e.name;
    ++n;
  }
  EXPECT_EQ(n, kBuiltinCount);
}

TEST(ScriptHeader, CompilesAndBindsEachStubToItsNumber) {
  const std::string dir = ScratchDir("header_compile");
  WriteFile(dir, "qelm.h", ReadFile(std::string(QELM_SOURCE_DIR) + "/include/qelm.h"));
  WriteFile(dir, "h.c", "#include \"qelm.h\"\nint main() { return log_out(\"x\"); }\n");
  const CompileOutcome out = MeasureCompile(dir, "h.c");
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.boxes.empty()) << out.boxes[0];
}

}  // namespace
}  // namespace qelm::test
