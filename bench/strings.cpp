// sprintf and the string builtins against glibc's snprintf, strlen and
// memcpy-based copies on the same inputs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/builtin_families.h"
#include "support/direct_builtin_call.h"
#include "vm/builtins.h"

namespace {

using qelm::Mem;
using qelm::ScriptAddr;

using qelm::test::DirectBuiltinCall;
using qelm::test::ScriptBlock;

// Read as Shift-JIS, the four bytes in the middle are two double-byte characters, so the text is
// 200 + 4 + 50 = 254 bytes but 252 characters. The 'b's are a separate string because a hex escape
// directly followed by b would take it in as another digit.
const std::string kHostText = std::string(200, 'a') + "\x82\xa0\x82\xa2" + std::string(50, 'b');

struct Inputs {
  Inputs() { qelm::InstallGeneralBuiltins(); }
  ScriptBlock dst{1024};
  ScriptBlock format{"score %d of %s: %08x\n"};
  ScriptBlock name{"player"};
  ScriptBlock text{kHostText};
  const std::string& host_text = kHostText;
};

// Built on the first call and then shared. A benchmark of a builtin calls this before it names the
// builtin, so the general builtins are installed by then.
Inputs& In() {
  static Inputs inputs;
  return inputs;
}


// Each pass formats the same 31 characters, "score 1234 of player: 0000beef" and a newline, as the
// glibc benchmark does.
void BM_SprintfBuiltin(benchmark::State& state) {
  Inputs& in = In();
  const DirectBuiltinCall call("sprintf");
  for (auto _ : state)
    benchmark::DoNotOptimize(call({in.dst.Addr(), in.format.Addr(), 1234, in.name.Addr(), 0xBEEF}));
}
BENCHMARK(BM_SprintfBuiltin);

void BM_SnprintfGlibc(benchmark::State& state) {
  char buffer[1024];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "score %d of %s: %08x\n", 1234, "player", 0xBEEF));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SnprintfGlibc);

void BM_StrlenBuiltin(benchmark::State& state) {
  Inputs& in = In();
  const DirectBuiltinCall call("strlen");
  for (auto _ : state) benchmark::DoNotOptimize(call({in.text.Addr()}));
}
BENCHMARK(BM_StrlenBuiltin);

void BM_MbslenBuiltin(benchmark::State& state) {
  Inputs& in = In();
  const DirectBuiltinCall call("mbslen");
  for (auto _ : state) benchmark::DoNotOptimize(call({in.text.Addr()}));
}
BENCHMARK(BM_MbslenBuiltin);

void BM_StrlenGlibc(benchmark::State& state) {
  const std::string& s = In().host_text;
  const char* p = s.c_str();
  for (auto _ : state) {
    // Keeps the compiler from measuring the unchanging text once and reusing the length in every
    // pass.
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(std::strlen(p));
  }
}
BENCHMARK(BM_StrlenGlibc);

void BM_StrcpyBuiltin(benchmark::State& state) {
  Inputs& in = In();
  const DirectBuiltinCall call("strcpy");
  for (auto _ : state) benchmark::DoNotOptimize(call({in.dst.Addr(), in.text.Addr()}));
}
BENCHMARK(BM_StrcpyBuiltin);

void BM_StrcpyGlibc(benchmark::State& state) {
  const std::string& s = In().host_text;
  char buffer[1024];
  for (auto _ : state) {
    // The length is measured again in each pass, since a strcpy has to find the end too; the + 1
    // copies the terminator, 255 bytes in all.
    std::memcpy(buffer, s.c_str(), std::strlen(s.c_str()) + 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StrcpyGlibc);

}  // namespace
