// Random expressions, compiled and run, against values computed here: a
// broad check of register allocation, spills and joins.
#include <gtest/gtest.h>

#include <random>

#include "compile_support.h"
#include "support/script_host.h"

namespace qelm::test {
namespace {

struct Generated {
  std::string text;
  int32_t value;
};

class ExpressionMaker {
 public:
  explicit ExpressionMaker(uint32_t seed) : rng_(seed) {}

  Generated Make(int depth) {
    const int pick = depth <= 0 ? static_cast<int>(rng_() % 2) : static_cast<int>(rng_() % 12);
    switch (pick) {
      case 0: {
        const int v = static_cast<int>(rng_() % 10);
        return {"v" + std::to_string(v), Var(v)};
      }
      case 1: {
        const int32_t c = static_cast<int32_t>(rng_() % 200) - 100;
        return {"(" + std::to_string(c) + ")", c};
      }
      case 2: case 3: case 4: case 5: {
        static const char* const kOps[] = {"+", "-", "*", "&", "|", "^"};
        const int op = static_cast<int>(rng_() % 6);
        const Generated l = Make(depth - 1), r = Make(depth - 1);
        const uint32_t a = static_cast<uint32_t>(l.value), b = static_cast<uint32_t>(r.value);
        const uint32_t v = op == 0 ? a + b : op == 1 ? a - b : op == 2 ? a * b : op == 3 ? (a & b) : op == 4 ? (a | b) : (a ^ b);
        return {"(" + l.text + " " + kOps[op] + " " + r.text + ")", static_cast<int32_t>(v)};
      }
      case 6: {
        const Generated l = Make(depth - 1), r = Make(depth - 1);
        static const char* const kCmp[] = {"<", ">", "<=", ">=", "==", "!="};
        const int op = static_cast<int>(rng_() % 6);
        const int32_t a = l.value, b = r.value;
        const bool v = op == 0 ? a < b : op == 1 ? a > b : op == 2 ? a <= b : op == 3 ? a >= b : op == 4 ? a == b : a != b;
        return {"(" + l.text + " " + kCmp[op] + " " + r.text + ")", v ? 1 : 0};
      }
      case 7: {
        const Generated l = Make(depth - 1), r = Make(depth - 1);
        const bool use_and = rng_() % 2;
        const bool v = use_and ? (l.value && r.value) : (l.value || r.value);
        return {"(" + l.text + (use_and ? " && " : " || ") + r.text + ")", v ? 1 : 0};
      }
      case 8: {
        const Generated c = Make(depth - 1), t = Make(depth - 1), f = Make(depth - 1);
        return {"(" + c.text + " ? " + t.text + " : " + f.text + ")", c.value ? t.value : f.value};
      }
      case 9: {
        const Generated x = Make(depth - 1);
        return {"id(" + x.text + ")", x.value};
      }
      case 10: {
        const Generated x = Make(depth - 1), y = Make(depth - 1);
        return {"sum(" + x.text + ", " + y.text + ")", static_cast<int32_t>(static_cast<uint32_t>(x.value) + static_cast<uint32_t>(y.value))};
      }
      default: {
        const Generated x = Make(depth - 1);
        return {"(-" + x.text + ")", static_cast<int32_t>(0u - static_cast<uint32_t>(x.value))};
      }
    }
  }

  static int32_t Var(int v) { return v * 7 - 20; }

 private:
  std::mt19937 rng_;
};

TEST(RandomExpressions, ComputeWhatTheyMean) {
  InstallScriptHost();
  const std::string dir = ScratchDir("random_expressions");
  WriteFile(dir, "qelm.h", ReadFile(std::string(QELM_SOURCE_DIR) + "/include/qelm.h"));
  ExpressionMaker maker(20261218);
  for (int file = 0; file < 20; ++file) {
    std::string src = "#include \"qelm.h\"\nint id(int x) { return x; }\nint sum(int a, int b) { return a + b; }\n";
    src += "int main()\n{\n\tint v0, v1, v2, v3, v4, v5, v6, v7, v8, v9;\n";
    for (int v = 0; v < 10; ++v) src += "\tv" + std::to_string(v) + " = " + std::to_string(ExpressionMaker::Var(v)) + ";\n";
    std::vector<std::string> expected;
    for (int n = 0; n < 40; ++n) {
      const Generated e = maker.Make(3 + n % 7);
      src += "\tlog_out(\"%d\", " + e.text + ");\n";
      expected.push_back(std::to_string(e.value));
    }
    src += "\treturn 0;\n}\n";
    const std::string name = "r" + std::to_string(file) + ".c";
    WriteFile(dir, name, src);
    const ScriptResult r = CompileAndRun(TitlePath(dir, name));
    ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]) << "\n" << src;
    ASSERT_EQ(r.lines.size(), expected.size()) << src;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.lines[i], expected[i]) << "line " << i << " of\n" << src;
  }
}

}  // namespace
}  // namespace qelm::test
