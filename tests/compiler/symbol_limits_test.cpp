// The exact sizes of the symbol table's two parts: the last name that fits
// compiles, the next one is refused with the part's own message.
#include <gtest/gtest.h>

#include <string>

#include "compile_support.h"

namespace qelm::test {
namespace {

// `globals` global ints, then a main that declares `locals` locals and
// assigns to the first `used` globals, so that every name it meets takes a
// slot of the local part.
std::string Program(int globals, int locals, int used) {
  std::string s;
  for (int i = 0; i < globals; ++i) s += "int g" + std::to_string(i) + ";\n";
  s += "int main()\n{\n";
  for (int i = 0; i < locals; ++i) s += "\tint l" + std::to_string(i) + ";\n";
  for (int i = 0; i < used; ++i) s += "\tg" + std::to_string(i) + " = 1;\n";
  return s + "}\n";
}

struct LimitCase {
  const char* name;
  int globals, locals, used;
  const char* error;  // nullptr: the program compiles
};

// The global part holds 7168 names, 26 of them keywords and one main; a
// function names at most 1024 distinct names, its locals and the globals it
// uses together.
const LimitCase kLimitCases[] = {
    {"globals_fill_the_global_part", 7141, 0, 0, nullptr},
    {"one_global_more", 7142, 0, 0, "グローバルシンボルの数が多すぎます"},
    {"locals_fill_the_local_part", 0, 1024, 0, nullptr},
    {"one_local_more", 0, 1025, 0, "ローカルシンボルの数が多すぎます"},
    {"globals_used_fill_the_local_part", 1024, 0, 1024, nullptr},
    {"one_global_used_more", 1025, 0, 1025, "ローカルシンボルの数が多すぎます"},
    {"locals_and_globals_used_together", 512, 512, 512, nullptr},
    {"one_name_more_together", 513, 512, 513, "ローカルシンボルの数が多すぎます"},
};

class SymbolLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SymbolLimits, LastNameFitsNextIsRefused) {
  const LimitCase& c = GetParam();
  const std::string dir = ScratchDir(std::string("limit_") + c.name);
  WriteFile(dir, "e.c", Program(c.globals, c.locals, c.used));
  const CompileOutcome out = MeasureCompile(dir, "e.c");
  if (!c.error) {
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.boxes.empty()) << out.boxes[0];
    return;
  }
  ExpectOneErrorBox(out, dir, "e.c", c.error);
}

INSTANTIATE_TEST_SUITE_P(Parts, SymbolLimits, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qelm::test
