// Compile speed on a generated 20,000-line program: a measuring compile and
// the full two-pass load, beside tcc compiling the same program as C.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "core/error_box.h"
#include "vm/vm.h"

namespace {

// Builds one C program of 20 lines per function, writes it to a temporary directory and times how
// long it takes to compile; the program is never run. Generated makes the text on its first call
// and hands the same paths and line count to each later caller, so that the writing falls outside
// the timed loops. The measuring, two-pass and tcc benchmarks read that one file and report
// through Lines, which makes their rates comparable. The header-only benchmark borrows just the
// directory and the error sink, and writes a small source of its own there.
constexpr int kFunctions = 1000;

// One function of about twenty lines: straight arithmetic and one loop, so
// that a thousand of them stay within the compiler's label table.
std::string Function(int n) {
  const std::string f = "f" + std::to_string(n), g = "g" + std::to_string(n);
  std::string s = "int " + g + ";\n";
  s += "int " + f + "(int a, int b)\n{\n\tint i, t, u, v;\n";
  s += "\tt = a * 3 + b;\n\tu = t - a / 2;\n\tv = (t << 2) ^ (u >> 1);\n";
  s += "\tt = t + u * v - (a & 255);\n\tu = (u | 16) % 97;\n\tv = v + t * (u - 3);\n";
  s += "\tt = t - (v ^ 0x5a5a);\n\tu = u * 7 + (t & 1023);\n";
  s += "\tv = v - t;\n\tu = u + v;\n\tt = t ^ u;\n";
  s += "\tfor (i = 0; i < b; i++)\n\t\tt = t + (u ^ i);\n";
  // Each function calls the one before it, so f7 calls f6, and f0 has nothing to call. The texts
  // must therefore be joined in rising order, which puts every callee above its caller without a
  // prototype.
  if (n > 0) s += "\t" + g + " = t + f" + std::to_string(n - 1) + "(a - 1, b);\n";
  else s += "\t" + g + " = t;\n";
  s += "\treturn t + u;\n}\n";
  return s;
}

struct Program {
  std::string dir;
  std::string title_path;
  std::string host_path;
  int lines = 0;
};

const Program& Generated() {
  static const Program p = [] {
    Program prog;
    prog.dir = (std::filesystem::temp_directory_path() / ("qelm-bench-compile-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(prog.dir);
    // The exit handler captures nothing, since atexit takes a plain function pointer, so the path
    // has to be static. It is constructed before the handler is registered, and so is destroyed
    // only after the handler has run.
    static const std::string made = prog.dir;
    std::atexit([] { std::filesystem::remove_all(made); });
    std::string text;
    for (int i = 0; i < kFunctions; ++i) text += Function(i);
    text += "int main()\n{\n\treturn f" + std::to_string(kFunctions - 1) + "(3, 4);\n}\n";
    // Each newline adds one: 1000 functions of 20 lines and the 4 lines of main give 20004.
    for (char c : text) prog.lines += c == '\n';
    prog.host_path = prog.dir + "/big.c";
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before a compiler opens it.
    std::ofstream(prog.host_path) << text;
    prog.title_path = prog.dir + "\\big.c";
    qelm::SetErrorReporting(true);
    qelm::SetErrorSink([](unsigned, const std::string& text_) { std::fprintf(stderr, "%s\n", text_.c_str()); });
    return prog;
  }();
  return p;
}

void Lines(benchmark::State& state, int lines) {
  // The rate counter is divided by the elapsed time: 20004 lines compiled 10 times in half a
  // second come out as 400080 lines per second.
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["lines"] = lines;
}

void BM_MeasuringCompile(benchmark::State& state) {
  const Program& p = Generated();
  for (auto _ : state) {
    if (!qelm::CompileFile(p.title_path.c_str(), 0, 0)) {
      state.SkipWithError("compile failed");
      // SkipWithError doesn't leave a range-based loop by itself; without the break the remaining
      // iterations would still run.
      break;
    }
  }
  Lines(state, p.lines);
}
BENCHMARK(BM_MeasuringCompile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoPassLoad(benchmark::State& state) {
  const Program& p = Generated();
  for (auto _ : state) {
    if (!qelm::CompileFile(p.title_path.c_str(), 0, 0)) {
      state.SkipWithError("compile failed");
      break;
    }
    // Both sizes are those left by the compile just done, so they must be read before the second
    // one. Their sum sizes the context and is also the limit given to the second pass.
    const uint32_t bytes = qelm::CodeLength() + qelm::DataSize();
    const qelm::ScriptAddr ctx = qelm::CreateContext(bytes, 65536);
    if (!qelm::CompileFile(p.title_path.c_str(), qelm::ContextAt(ctx)->program_base, bytes)) {
      state.SkipWithError("compile failed");
      // The failure path leaves the loop before the ordinary release below, so it frees the
      // context itself.
      qelm::FreeContext(ctx);
      break;
    }
    qelm::FreeContext(ctx);
  }
  Lines(state, p.lines);
}
BENCHMARK(BM_TwoPassLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TccCompile(benchmark::State& state) {
  const Program& p = Generated();
  const std::string cmd = "tcc -c " + p.host_path + " -o " + p.dir + "/big.o 2>/dev/null";
  // Probed once ahead of the loop, so that a machine without tcc reports a skip and the probe's
  // time isn't counted.
  if (std::system("tcc -v >/dev/null 2>&1") != 0) {
    state.SkipWithError("tcc is not installed");
    return;
  }
  for (auto _ : state) {
    // The time includes starting a shell and tcc. That work is done in child processes, which is
    // why wall-clock time is used: this process's CPU time would miss it.
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tcc failed");
      break;
    }
  }
  Lines(state, p.lines);
}
BENCHMARK(BM_TccCompile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// What every title pays at start: the header with every builtin's
// declaration and an empty main, compiled once to measure it.
void BM_HeaderOnlyCompile(benchmark::State& state) {
  const Program& p = Generated();
  const std::string header = p.dir + "/qelm.h";
  // The library may call a benchmark function several times while it settles the iteration count,
  // so the copy from an earlier call can already be there; without overwriting, copy_file would
  // throw.
  std::filesystem::copy_file(QELM_SOURCE_DIR "/include/qelm.h", header,
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(p.dir + "/empty.c") << "#include \"qelm.h\"\nint main()\n{\n\texit();\n\treturn 0;\n}\n";
  const std::string title = p.dir + "\\empty.c";
  for (auto _ : state) {
    if (!qelm::CompileFile(title.c_str(), 0, 0)) {
      state.SkipWithError("compile failed");
      break;
    }
  }
}
BENCHMARK(BM_HeaderOnlyCompile)->Unit(benchmark::kMicrosecond)->UseRealTime();
