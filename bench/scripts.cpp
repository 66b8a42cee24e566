// Interpreter speed on compiled scripts beside Lua 5.4 running the same
// algorithms in the same process: fib(30), a sieve, a matrix product whose
// checksum covers every element, and a string scan. Every script runs in two
// ways: directly (RunSlice in a plain loop) and as a title runs it (a script
// thread, with its pauses between slices and the builtin lock). Then the
// same work on 1, 8 and 32 threads at once against as many Lua states on as
// many threads. Tables of ratios follow the benchmark output.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lua_peer.h"
#include "ratio_reporter.h"
#include "support/script_host.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm::bench {
namespace {

struct Algorithm {
  const char* name;
  int64_t expected;
  const char* script;  // defines run(); main reports its result with log_out
  const char* lua;     // returns the same result
};

const Algorithm kAlgorithms[] = {
    {"fib30", 832040,
     "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "int run() { return fib(30); }\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "return fib(30)\n"},
    {"sieve", 78498,
     "char flags[1000001];\n"
     "int run()\n{\n\tint i, j, count;\n\tcount = 0;\n"
     "\tfor (i = 2; i <= 1000000; i++) flags[i] = 1;\n"
     "\tfor (i = 2; i <= 1000000; i++) {\n\t\tif (flags[i]) {\n\t\t\tcount++;\n"
     "\t\t\tfor (j = i + i; j <= 1000000; j += i) flags[j] = 0;\n\t\t}\n\t}\n\treturn count;\n}\n",
     "local flags = {}\nlocal count = 0\nfor i = 2, 1000000 do flags[i] = true end\n"
     "for i = 2, 1000000 do if flags[i] then count = count + 1\n"
     "  for j = i + i, 1000000, i do flags[j] = false end end end\nreturn count\n"},
    {"matrix", 13625472,
     "int a[100][100], b[100][100], c[100][100];\n"
     "int run()\n{\n\tint i, j, k, s, t;\n"
     "\tfor (i = 0; i < 100; i++) for (j = 0; j < 100; j++) { a[i][j] = i + j; b[i][j] = i - j; }\n"
     "\tfor (i = 0; i < 100; i++) for (j = 0; j < 100; j++) {\n"
     "\t\ts = 0;\n\t\tfor (k = 0; k < 100; k++) s += a[i][k] * b[k][j];\n\t\tc[i][j] = s;\n\t}\n"
     "\tt = 0;\n\tfor (i = 0; i < 100; i++) for (j = 0; j < 100; j++) t = (t * 3 + c[i][j]) & 16777215;\n"
     "\treturn t;\n}\n",
     "local a, b, c = {}, {}, {}\nfor i = 0, 99 do a[i], b[i], c[i] = {}, {}, {}\n"
     "  for j = 0, 99 do a[i][j] = i + j; b[i][j] = i - j end end\n"
     "for i = 0, 99 do for j = 0, 99 do local s = 0\n"
     "  for k = 0, 99 do s = s + a[i][k] * b[k][j] end c[i][j] = s end end\n"
     "local t = 0\nfor i = 0, 99 do for j = 0, 99 do t = (t * 3 + c[i][j]) & 0xFFFFFF end end\nreturn t\n"},
    {"string_scan", 76930,
     "char text[200001];\n"
     "int run()\n{\n\tint i, n, round;\n\tchar *p;\n"
     "\tfor (i = 0; i < 200000; i++) text[i] = 'a' + i % 26;\n\ttext[200000] = 0;\n\tn = 0;\n"
     "\tfor (round = 0; round < 10; round++)\n\t\tfor (p = text; *p; p++) if (*p == 'e') n++;\n"
     "\treturn n;\n}\n",
     "local t = {}\nfor i = 0, 199999 do t[#t + 1] = string.char(97 + i % 26) end\n"
     "local text = table.concat(t)\nlocal byte = string.byte\nlocal n = 0\nfor round = 1, 10 do\n"
     "  for i = 1, #text do if byte(text, i) == 101 then n = n + 1 end end end\nreturn n\n"},
};

constexpr int kThreadCounts[] = {1, 8, 32};

std::string Dir() {
  static const std::string* dir = [] {
    auto* d = new std::string(
        (std::filesystem::temp_directory_path() / ("qelm-bench-scripts-" + std::to_string(getpid()))).string());
    std::filesystem::create_directories(*d);
    std::ofstream(*d + "/qelm.h") << std::ifstream(QELM_SOURCE_DIR "/include/qelm.h").rdbuf();
    std::atexit([] { std::filesystem::remove_all(Dir()); });
    return d;
  }();
  return *dir;
}

// Compiles the algorithm as a program whose main reports run()'s result.
ScriptAddr Compile(const Algorithm& a) {
  test::InstallScriptHost();
  std::ofstream(Dir() + "/" + a.name + ".c")
      << "#include \"qelm.h\"\n" << a.script << "int main() { log_out(\"%d\", run()); return 0; }\n";
  std::vector<std::string> errors;
  const ScriptAddr ctx = test::CompileProgram(test::TitlePath(Dir(), std::string(a.name) + ".c"), &errors, 1 << 20);
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  return ctx;
}

// Whether every run since the last call reported the expected result.
bool ResultsCorrect(const Algorithm& a) {
  for (const std::string& line : test::TakeLogLines())
    if (std::atoll(line.c_str()) != a.expected) return false;
  return true;
}

// Starts the program again from its first instruction.
void Rewind(ScriptAddr ctx) {
  VmContext* c = ContextAt(ctx);
  c->state = kRunning;
  c->pc = c->program_base;
  c->r[7] = c->stack_base + static_cast<uint32_t>(c->stack_size);
  c->r[6] = 0;
}

void BM_Direct(benchmark::State& state, const Algorithm& a) {
  const ScriptAddr ctx = Compile(a);
  if (!ctx) return state.SkipWithError("compile failed");
  SetStopFlag(false);
  for (auto _ : state) {
    Rewind(ctx);
    while (ContextAt(ctx)->state == kRunning) RunSlice(ctx);
  }
  FreeContext(ctx);
  if (!ResultsCorrect(a)) state.SkipWithError("wrong result");
}

// Runs every program once on a script thread of its own (each thread runs
// a clone, so the program stays compiled) and waits until all have ended.
void RunOnThreads(const std::vector<ScriptAddr>& programs) {
  for (ScriptAddr p : programs) CreateScriptThread(CloneContext(p, 0), false);
  while (LiveThreadCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
}

void BM_Title(benchmark::State& state, const Algorithm& a, int threads) {
  std::vector<ScriptAddr> programs;
  for (int i = 0; i < threads; ++i) programs.push_back(Compile(a));
  for (ScriptAddr p : programs)
    if (!p) return state.SkipWithError("compile failed");
  ClearThreadTable();
  for (auto _ : state) RunOnThreads(programs);
  StopAllThreads();
  for (ScriptAddr p : programs) FreeContext(p);
  if (!ResultsCorrect(a)) state.SkipWithError("wrong result");
}

void BM_Lua(benchmark::State& state, const Algorithm& a, int threads) {
  std::vector<std::unique_ptr<LuaChunk>> chunks;
  for (int i = 0; i < threads; ++i) chunks.push_back(std::make_unique<LuaChunk>(a.lua));
  bool correct = true;
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (auto& chunk : chunks)
      workers.emplace_back([&chunk, &a, &correct] {
        if (chunk->Run() != a.expected) correct = false;
      });
    for (auto& w : workers) w.join();
  }
  if (!correct) state.SkipWithError("wrong result");
}

std::string Name(const char* mode, const Algorithm& a) { return std::string(mode) + "/" + a.name; }
std::string ThreadsName(const char* mode, const Algorithm& a, int n) {
  return std::string("Threads/") + mode + "/" + a.name + "/" + std::to_string(n);
}

void Register() {
  for (const Algorithm& a : kAlgorithms) {
    benchmark::RegisterBenchmark(Name("Lua", a).c_str(), BM_Lua, a, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(Name("Direct", a).c_str(), BM_Direct, a)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(Name("Title", a).c_str(), BM_Title, a, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const Algorithm& a : kAlgorithms)
    for (int n : kThreadCounts) {
      benchmark::RegisterBenchmark(ThreadsName("Lua", a, n).c_str(), BM_Lua, a, n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(ThreadsName("Title", a, n).c_str(), BM_Title, a, n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
}

void PrintTables(const RatioReporter& r) {
  std::vector<RatioReporter::Row> single, threaded;
  for (const Algorithm& a : kAlgorithms) {
    single.push_back({a.name, {{Name("Direct", a), Name("Lua", a)}, {Name("Title", a), Name("Lua", a)}}});
    RatioReporter::Row row{a.name, {}};
    for (int n : kThreadCounts) row.cells.push_back({ThreadsName("Title", a, n), ThreadsName("Lua", a, n)});
    threaded.push_back(row);
  }
  r.PrintTable("Scripts against Lua 5.4", {"direct / Lua", "as a title / Lua"}, single);
  r.PrintTable("Threads at once, as a title against Lua", {"1 thread", "8 threads", "32 threads"}, threaded);
}

}  // namespace
}  // namespace qelm::bench

int main(int argc, char** argv) {
  qelm::bench::Register();
  return qelm::bench::RunWithRatios(argc, argv, qelm::bench::PrintTables);
}
