// Random expressions, compiled and run, against values computed here: a
// broad check of register allocation, spills and joins.
#include <gtest/gtest.h>

#include <random>

#include "compile_support.h"
#include "support/script_host.h"

namespace qelm::test {
namespace {

// The source text of an expression and the value it must print. Both are built in the same step,
// so they agree as long as the program gives its variables the values of ExpressionMaker::Var.
struct Generated {
  std::string text;
  int32_t value;
};

// Builds expressions free of side effects, so one value per subexpression is enough and the order
// of evaluation cannot matter.
class ExpressionMaker {
 public:
  explicit ExpressionMaker(uint32_t seed) : rng_(seed) {}

  // Recursion ends because each operand is made with depth - 1 and a depth of 0 or less allows
  // just the two leaves. Operands are separate declarators, so the left one takes its random
  // numbers first. Adding, removing or moving a draw changes the expressions that follow it.
  Generated Make(int depth) {
    const int pick = depth <= 0 ? static_cast<int>(rng_() % 2) : static_cast<int>(rng_() % 12);
    switch (pick) {
      case 0: {
        const int v = static_cast<int>(rng_() % 10);
        return {"v" + std::to_string(v), Var(v)};
      }
      case 1: {
        // The range is -100 to 99; the cast comes before the subtraction so that it is done in
        // signed arithmetic. The parentheses keep a minus sign from joining an operator before it:
        // (-5) after "-" must not become "--5".
        const int32_t c = static_cast<int32_t>(rng_() % 200) - 100;
        return {"(" + std::to_string(c) + ")", c};
      }
      case 2: case 3: case 4: case 5: {
        static const char* const kOps[] = {"+", "-", "*", "&", "|", "^"};
        const int op = static_cast<int>(rng_() % 6);
        const Generated l = Make(depth - 1), r = Make(depth - 1);
        // Unsigned arithmetic wraps modulo 2^32, while an overflow in int32_t would be undefined
        // here. Nested products reach that range easily.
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
        // Skipping the right operand has no visible effect in these expressions, so plain values
        // are enough.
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
        // Subtracting from 0u wraps too: the smallest int32_t negates to itself. The operand's
        // text starts with a parenthesis or a name, so no "--" can form.
        return {"(-" + x.text + ")", static_cast<int32_t>(0u - static_cast<uint32_t>(x.value))};
      }
    }
  }

  // Runs from -20 for v0 to 43 for v9, with both signs and no zero. The test writes the same
  // values into the program, which ties the text to the computed value.
  static int32_t Var(int v) { return v * 7 - 20; }

 private:
  // The standard fixes the sequence of mt19937, and draws are reduced with % instead of a library
  // distribution, so a seed gives the same programs with any standard library.
  std::mt19937 rng_;
};

TEST(RandomExpressions, ComputeWhatTheyMean) {
  InstallScriptHost();
  const std::string dir = ScratchDir("random_expressions");
  // The generated programs include this header by its plain name, so it is put in their directory
  // first.
  WriteFile(dir, "qelm.h", ReadFile(std::string(QELM_SOURCE_DIR) + "/include/qelm.h"));
  ExpressionMaker maker(20261218);
  for (int file = 0; file < 20; ++file) {
    std::string src = "#include \"qelm.h\"\nint id(int x) { return x; }\nint sum(int a, int b) { return a + b; }\n";
    src += "int main()\n{\n\tint v0, v1, v2, v3, v4, v5, v6, v7, v8, v9;\n";
    for (int v = 0; v < 10; ++v) src += "\tv" + std::to_string(v) + " = " + std::to_string(ExpressionMaker::Var(v)) + ";\n";
    std::vector<std::string> expected;
    for (int n = 0; n < 40; ++n) {
      // Depth runs from 3 to 9 and starts again: n = 6 gives 9, n = 7 gives 3.
      const Generated e = maker.Make(3 + n % 7);
      src += "\tlog_out(\"%d\", " + e.text + ");\n";
      expected.push_back(std::to_string(e.value));
    }
    src += "\treturn 0;\n}\n";
    const std::string name = "r" + std::to_string(file) + ".c";
    WriteFile(dir, name, src);
    const ScriptResult r = CompileAndRun(TitlePath(dir, name));
    ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]) << "\n" << src;
    // The counts must agree before the loop below indexes r.lines by the positions of expected.
    ASSERT_EQ(r.lines.size(), expected.size()) << src;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.lines[i], expected[i]) << "line " << i << " of\n" << src;
  }
}

}  // namespace
}  // namespace qelm::test

namespace qelm::test {
namespace {

// Expressions with assignments inside: the values depend on the order in
// which the compiler evaluates operands (the right operand of a binary
// operator first, except that a plain variable on the left of a commutative
// operator is read first; arguments from the last to the first).
struct Node {
  // Decides which other fields count: var for kVar and kAssign, value for kConst, op for kBinary,
  // kCompare and kLogical. kCond has three kids, kAssign, kId and kNeg one, the leaves none and
  // the rest two.
  enum Kind { kVar, kConst, kBinary, kCompare, kLogical, kCond, kAssign, kId, kSum, kNeg } kind;
  int var = 0;
  int32_t value = 0;
  int op = 0;
  std::vector<Node> kids;
};

// Keeps a tree instead of a ready value, because an assignment makes the result depend on the
// variables at the moment of evaluation. Text and Eval walk the same tree and must read op alike.
class SideEffectMaker {
 public:
  explicit SideEffectMaker(uint32_t seed) : rng_(seed) {}

  Node Make(int depth) {
    const int pick = depth <= 0 ? static_cast<int>(rng_() % 2) : static_cast<int>(rng_() % 11);
    Node n{};
    switch (pick) {
      case 0: n.kind = Node::kVar; n.var = static_cast<int>(rng_() % 6); return n;
      case 1: n.kind = Node::kConst; n.value = static_cast<int32_t>(rng_() % 50) - 25; return n;
      case 2: case 3: n.kind = Node::kBinary; n.op = static_cast<int>(rng_() % 6); break;
      case 4: n.kind = Node::kCompare; n.op = static_cast<int>(rng_() % 6); break;
      case 5: n.kind = Node::kLogical; n.op = static_cast<int>(rng_() % 2); break;
      case 6: n.kind = Node::kCond; break;
      case 7: case 8: n.kind = Node::kAssign; n.var = static_cast<int>(rng_() % 6); break;
      case 9: n.kind = rng_() % 2 ? Node::kId : Node::kSum; break;
      default: n.kind = Node::kNeg; break;
    }
    // Leaves have returned by now. Text and Eval index kids without a check, so these counts must
    // match what they read for each kind.
    const int kids = n.kind == Node::kCond ? 3 : (n.kind == Node::kAssign || n.kind == Node::kId || n.kind == Node::kNeg) ? 1 : 2;
    for (int i = 0; i < kids; ++i) n.kids.push_back(Make(depth - 1));
    return n;
  }

  // Parentheses around all but variables and calls make the compiler parse the very tree that Eval
  // walks, whatever the precedence of the operators.
  static std::string Text(const Node& n) {
    static const char* const kOps[] = {"+", "-", "*", "&", "|", "^"};
    static const char* const kCmp[] = {"<", ">", "<=", ">=", "==", "!="};
    switch (n.kind) {
      case Node::kVar: return "v" + std::to_string(n.var);
      case Node::kConst: return "(" + std::to_string(n.value) + ")";
      case Node::kBinary: return "(" + Text(n.kids[0]) + " " + kOps[n.op] + " " + Text(n.kids[1]) + ")";
      case Node::kCompare: return "(" + Text(n.kids[0]) + " " + kCmp[n.op] + " " + Text(n.kids[1]) + ")";
      case Node::kLogical: return "(" + Text(n.kids[0]) + (n.op ? " && " : " || ") + Text(n.kids[1]) + ")";
      case Node::kCond: return "(" + Text(n.kids[0]) + " ? " + Text(n.kids[1]) + " : " + Text(n.kids[2]) + ")";
      case Node::kAssign: return "(v" + std::to_string(n.var) + " = " + Text(n.kids[0]) + ")";
      case Node::kId: return "id(" + Text(n.kids[0]) + ")";
      case Node::kSum: return "sum(" + Text(n.kids[0]) + ", " + Text(n.kids[1]) + ")";
      default: return "(-" + Text(n.kids[0]) + ")";
    }
  }

  // v holds the variables' current values and kAssign writes to it. Evaluate each tree exactly
  // once, in the order the program runs them, or later expectations drift.
  static int32_t Eval(const Node& n, int32_t* v) {
    switch (n.kind) {
      case Node::kVar: return v[n.var];
      case Node::kConst: return n.value;
      case Node::kBinary: {
        const bool commutative = n.op != 1;
        // With v0 = -7, v0 + (v0 = 5) reads the left side first and gives -2, while v0 - (v0 = 5)
        // stores first and gives 0. A constant on the right has no effects, so excluding it
        // changes no result.
        const bool left_first = commutative && n.kids[0].kind == Node::kVar && n.kids[1].kind != Node::kConst;
        int32_t a, b;
        if (left_first) {
          a = Eval(n.kids[0], v);
          b = Eval(n.kids[1], v);
        } else {
          b = Eval(n.kids[1], v);
          a = Eval(n.kids[0], v);
        }
        const uint32_t x = static_cast<uint32_t>(a), y = static_cast<uint32_t>(b);
        const uint32_t r = n.op == 0 ? x + y : n.op == 1 ? x - y : n.op == 2 ? x * y : n.op == 3 ? (x & y) : n.op == 4 ? (x | y) : (x ^ y);
        return static_cast<int32_t>(r);
      }
      case Node::kCompare: {
        // Declarators are evaluated in order, so the right side comes first. With v0 = -7, (v0 =
        // 1) == v0 compares 1 with -7 and gives 0; left first would give 1.
        const int32_t b = Eval(n.kids[1], v), a = Eval(n.kids[0], v);
        const bool r = n.op == 0 ? a < b : n.op == 1 ? a > b : n.op == 2 ? a <= b : n.op == 3 ? a >= b : n.op == 4 ? a == b : a != b;
        return r ? 1 : 0;
      }
      case Node::kLogical: {
        const int32_t a = Eval(n.kids[0], v);
        // The C++ operators skip the second Eval just as the compiled code must skip the operand,
        // so assignments inside it do not happen.
        if (n.op) return a && Eval(n.kids[1], v) ? 1 : 0;
        return a || Eval(n.kids[1], v) ? 1 : 0;
      }
      case Node::kCond: {
        if (n.kids[0].kind == Node::kConst) return Eval(n.kids[0].value ? n.kids[1] : n.kids[2], v);
        // One arm is evaluated; assignments in the other must leave v alone.
        return Eval(n.kids[0], v) ? Eval(n.kids[1], v) : Eval(n.kids[2], v);
      }
      case Node::kAssign: return v[n.var] = Eval(n.kids[0], v);
      case Node::kId: return Eval(n.kids[0], v);
      case Node::kSum: {
        // The last argument is evaluated first: sum(v0, (v0 = 4)) adds 4 and 4.
        const int32_t b = Eval(n.kids[1], v), a = Eval(n.kids[0], v);
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
      }
      default: return static_cast<int32_t>(0u - static_cast<uint32_t>(Eval(n.kids[0], v)));
    }
  }

 private:
  std::mt19937 rng_;
};

TEST(RandomExpressions, SideEffectsHappenInTheCompilersOrder) {
  InstallScriptHost();
  const std::string dir = ScratchDir("random_side_effects");
  WriteFile(dir, "qelm.h", ReadFile(std::string(QELM_SOURCE_DIR) + "/include/qelm.h"));
  SideEffectMaker maker(4242);
  for (int file = 0; file < 16; ++file) {
    std::string src = "#include \"qelm.h\"\nint id(int x) { return x; }\nint sum(int a, int b) { return a + b; }\n";
    src += "int main()\n{\n\tint v0, v1, v2, v3, v4, v5;\n";
    // Mirrors the program's variables for the whole file, starting at -7 to 18 in steps of 5. It
    // is not reset between expressions, because the program's variables are not either.
    int32_t vars[6];
    for (int v = 0; v < 6; ++v) {
      vars[v] = v * 5 - 7;
      src += "\tv" + std::to_string(v) + " = " + std::to_string(vars[v]) + ";\n";
    }
    std::vector<std::string> expected;
    for (int n = 0; n < 30; ++n) {
      const Node e = maker.Make(2 + n % 5);
      src += "\tlog_out(\"%d\", " + SideEffectMaker::Text(e) + ");\n";
      // Eval changes vars, so this call also prepares the state for the next expression.
      expected.push_back(std::to_string(SideEffectMaker::Eval(e, vars)));
    }
    // Printing all six variables at the end catches a lost or extra store that no later expression
    // happened to read.
    src += "\tlog_out(\"%d %d %d %d %d %d\", v0, v1, v2, v3, v4, v5);\n\treturn 0;\n}\n";
    std::string state;
    for (int v = 0; v < 6; ++v) state += (v ? " " : "") + std::to_string(vars[v]);
    expected.push_back(state);
    const std::string name = "s" + std::to_string(file) + ".c";
    WriteFile(dir, name, src);
    const ScriptResult r = CompileAndRun(TitlePath(dir, name));
    ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]) << "\n" << src;
    ASSERT_EQ(r.lines.size(), expected.size()) << src;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.lines[i], expected[i]) << "line " << i << " of\n" << src;
  }
}

}  // namespace
}  // namespace qelm::test
