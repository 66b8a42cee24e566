// Interpreter speed on compiled scripts (fib(30), a sieve, a matrix product,
// a string scan) beside Lua 5.4 running the same algorithms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "core/error_box.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace {

struct Algorithm {
  const char* name;
  const char* script;  // main returns the checked result
  const char* lua;     // prints the same result
};

const Algorithm kAlgorithms[] = {
    {"fib30",
     "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "int main() { return fib(30); }\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "print(fib(30))\n"},
    {"sieve",
     "char flags[1000001];\n"
     "int main()\n{\n\tint i, j, count;\n\tcount = 0;\n"
     "\tfor (i = 2; i <= 1000000; i++) flags[i] = 1;\n"
     "\tfor (i = 2; i <= 1000000; i++) {\n\t\tif (flags[i]) {\n\t\t\tcount++;\n"
     "\t\t\tfor (j = i + i; j <= 1000000; j += i) flags[j] = 0;\n\t\t}\n\t}\n\treturn count;\n}\n",
     "local flags = {}\nlocal count = 0\nfor i = 2, 1000000 do flags[i] = true end\n"
     "for i = 2, 1000000 do if flags[i] then count = count + 1\n"
     "  for j = i + i, 1000000, i do flags[j] = false end end end\nprint(count)\n"},
    {"matrix",
     "int a[100][100], b[100][100], c[100][100];\n"
     "int main()\n{\n\tint i, j, k, s, t;\n"
     "\tfor (i = 0; i < 100; i++) for (j = 0; j < 100; j++) { a[i][j] = i + j; b[i][j] = i - j; }\n"
     "\tfor (i = 0; i < 100; i++) for (j = 0; j < 100; j++) {\n"
     "\t\ts = 0;\n\t\tfor (k = 0; k < 100; k++) s += a[i][k] * b[k][j];\n\t\tc[i][j] = s;\n\t}\n"
     "\tt = 0;\n\tfor (i = 0; i < 100; i++) t += c[i][i];\n\treturn t;\n}\n",
     "local a, b, c = {}, {}, {}\nfor i = 0, 99 do a[i], b[i], c[i] = {}, {}, {}\n"
     "  for j = 0, 99 do a[i][j] = i + j; b[i][j] = i - j end end\n"
     "for i = 0, 99 do for j = 0, 99 do local s = 0\n"
     "  for k = 0, 99 do s = s + a[i][k] * b[k][j] end c[i][j] = s end end\n"
     "local t = 0\nfor i = 0, 99 do t = t + c[i][i] end\nprint(t)\n"},
    {"string_scan",
     "char text[200001];\n"
     "int main()\n{\n\tint i, n, round;\n\tchar *p;\n"
     "\tfor (i = 0; i < 200000; i++) text[i] = 'a' + i % 26;\n\ttext[200000] = 0;\n\tn = 0;\n"
     "\tfor (round = 0; round < 10; round++)\n\t\tfor (p = text; *p; p++) if (*p == 'e') n++;\n"
     "\treturn n;\n}\n",
     "local t = {}\nfor i = 0, 199999 do t[#t + 1] = string.char(97 + i % 26) end\n"
     "local text = table.concat(t)\nlocal n = 0\nfor round = 1, 10 do\n"
     "  for i = 1, #text do if string.byte(text, i) == 101 then n = n + 1 end end end\nprint(n)\n"},
};

std::string Dir() {
  static const std::string* dir = [] {
    auto* d = new std::string(
        (std::filesystem::temp_directory_path() / ("qelm-bench-scripts-" + std::to_string(getpid()))).string());
    std::filesystem::create_directories(*d);
    std::atexit([] { std::filesystem::remove_all(Dir()); });
    return d;
  }();
  return *dir;
}

qelm::ScriptAddr Compile(const Algorithm& a) {
  qelm::SetErrorReporting(true);
  qelm::SetErrorSink([](unsigned, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  std::ofstream(Dir() + "/" + a.name + ".c") << a.script;
  const std::string path = Dir() + "\\" + a.name + ".c";
  if (!qelm::CompileFile(path.c_str(), 0, 0)) return 0;
  const uint32_t bytes = qelm::CodeLength() + qelm::DataSize();
  const qelm::ScriptAddr ctx = qelm::CreateContext(bytes, 1 << 20);
  if (!qelm::CompileFile(path.c_str(), qelm::ContextAt(ctx)->program_base, bytes)) {
    qelm::FreeContext(ctx);
    return 0;
  }
  return ctx;
}

// Starts the program again from its first instruction.
void Rewind(qelm::ScriptAddr ctx) {
  qelm::VmContext* c = qelm::ContextAt(ctx);
  c->state = qelm::kRunning;
  c->pc = c->program_base;
  c->r[7] = c->stack_base + static_cast<uint32_t>(c->stack_size);
  c->r[6] = 0;
}

void BM_Script(benchmark::State& state, const Algorithm& a) {
  const qelm::ScriptAddr ctx = Compile(a);
  if (!ctx) {
    state.SkipWithError("compile failed");
    return;
  }
  qelm::SetStopFlag(false);
  uint32_t result = 0;
  for (auto _ : state) {
    Rewind(ctx);
    while (qelm::ContextAt(ctx)->state == qelm::kRunning) qelm::RunSlice(ctx);
    result = qelm::ContextAt(ctx)->r[0];
  }
  state.counters["result"] = static_cast<double>(result);
  qelm::FreeContext(ctx);
}

void BM_Lua(benchmark::State& state, const Algorithm& a) {
  if (std::system("lua5.4 -v >/dev/null 2>&1") != 0) {
    state.SkipWithError("lua5.4 is not installed");
    return;
  }
  const std::string file = Dir() + "/" + a.name + ".lua";
  std::ofstream(file) << a.lua;
  const std::string cmd = "lua5.4 " + file + " > " + file + ".out";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("lua5.4 failed");
      break;
    }
  }
  std::ifstream in(file + ".out");
  double result = 0;
  in >> result;
  state.counters["result"] = result;
}

const int kRegistered = [] {
  for (const Algorithm& a : kAlgorithms) {
    benchmark::RegisterBenchmark((std::string("Script/") + a.name).c_str(), BM_Script, a)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("Lua/") + a.name).c_str(), BM_Lua, a)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return 0;
}();

}  // namespace
