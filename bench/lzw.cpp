// LZW compression and expansion of a few megabytes of mixed data, beside
// Debian's compress(1) and uncompress(1) run on the same data.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "library/exp_file.h"
#include "library/lzw.h"
#include "support/data_file_fixture.h"

// Measures compression and expansion on one 4 MiB block of generated data, in process through the
// library and out of process through the Unix tools. The first use of Data generates the bytes and
// writes both the raw file and the library's packed file, which the benchmarks then share. The
// external tools go through RunFiltered, and all results go through Report, so that speeds and
// ratios have the same base.
extern char** environ;

namespace qelm {
namespace {

constexpr size_t kDataSize = 4 << 20;

// Text, runs, a structured binary table and noise, in blocks.
std::string MixedData() {
  // The seed is fixed, so each run compresses the same data and ratios can be compared between
  // runs.
  std::string s;
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  while (s.size() < kDataSize) {
    // The top two bits give a block kind from 0 to 3; in a generator modulo a power of two the low
    // bits repeat with short periods.
    switch (next() >> 30) {
      case 0:
        for (int i = 0; i < 64; ++i) s += "word" + std::to_string(next() % 500) + (i % 9 ? " " : ".\n");
        break;
      case 1: s.append(next() % 512, static_cast<char>(next() >> 24)); break;
      case 2:
        for (uint32_t i = 0; i < 256; ++i) {
          uint32_t rec[4] = {i, i * 3, 0x01000000u | (next() & 0xFF), 0};
          s.append(reinterpret_cast<const char*>(rec), sizeof rec);
        }
        break;
      default:
        for (int i = 0; i < 1024; ++i) s += static_cast<char>(next() >> 24);
    }
  }
  // The last block usually runs past the target, and the expansion benchmark checks for exactly
  // kDataSize bytes.
  s.resize(kDataSize);
  return s;
}

struct Fixture {
  // Declared first because the paths below are built from it in their initializers.
  test::DataDir dir;
  std::string data = MixedData();
  std::string raw = dir / "data.raw";
  std::string packed = dir / "data.z";    // ours
  std::string unix_z = dir / "data.raw.Z";  // compress(1)'s
  Fixture() {
    test::WriteHostFile(raw, data);
    SaveCompressedFile(packed.c_str(), reinterpret_cast<const uint8_t*>(data.data()), kDataSize);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// Runs a program with standard input and output redirected; true when it
// ran and exited with a status below 2 (compress exits 2 when its output is
// no smaller, which still counts).
bool RunFiltered(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  // Truncating matters: a longer output from an earlier run would otherwise leave its tail and
  // falsify the size that Report is given.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The pointers borrow the strings of argv, which must not be empty, and the list ends with the
  // null that posix_spawnp requires.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // Waits for the child to finish, so the caller's timing covers its whole run.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 2;
}

void Report(benchmark::State& state, uint64_t compressed) {
  // Counts uncompressed bytes in both directions, so that compressing and expanding speeds compare
  // directly. A packed size of 1 MiB gives a ratio of 0.25.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
  state.counters["ratio"] = static_cast<double>(compressed) / kDataSize;
}

void BM_LzwCompress(benchmark::State& state) {
  Fixture& f = Data();
  const std::string out = f.dir / "bench.z";
  for (auto _ : state)
    if (!SaveCompressedFile(out.c_str(), reinterpret_cast<const uint8_t*>(f.data.data()), kDataSize))
      state.SkipWithError("save failed");
  Report(state, test::ReadHostFile(out).size());
}
BENCHMARK(BM_LzwCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LzwExpand(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    ExpFile* e = OpenExpFile(f.packed.c_str());
    if (!e || GetExpFileSize(e) != static_cast<int32_t>(kDataSize)) state.SkipWithError("expand failed");
    CloseExpFile(e);
  }
  Report(state, test::ReadHostFile(f.packed).size());
}
BENCHMARK(BM_LzwExpand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NcompressCompress(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state)
    if (!RunFiltered({"compress", "-c"}, f.raw, f.unix_z)) state.SkipWithError("compress(1) did not run");
  Report(state, test::ReadHostFile(f.unix_z).size());
}
BENCHMARK(BM_NcompressCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NcompressExpand(benchmark::State& state) {
  Fixture& f = Data();
  // Makes its own input, so that this benchmark also works when a filter leaves out the
  // compressing one.
  if (!RunFiltered({"compress", "-c"}, f.raw, f.unix_z)) state.SkipWithError("compress(1) did not run");
  for (auto _ : state)
    if (!RunFiltered({"uncompress", "-c"}, f.unix_z, "/dev/null")) state.SkipWithError("uncompress(1) did not run");
  Report(state, test::ReadHostFile(f.unix_z).size());
}
BENCHMARK(BM_NcompressExpand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qelm
