// Opening members of a packed archive of 10,000 members: each open reads and
// unscrambles the index and searches it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "library/exp_file.h"
#include "support/data_file_fixture.h"
#include "support/pack_archive_writer.h"

namespace qelm {
namespace {

// Spread over the names below, this gives 200 members in each of 50 folders.
constexpr int kMembers = 10000;

// For example, i = 137 gives folder37\file_137.dat; the running number keeps names unique.
std::string MemberName(int i) { return "folder" + std::to_string(i % 50) + "\\file_" + std::to_string(i) + ".dat"; }

struct Fixture {
  test::DataDir dir;
  std::vector<std::string> paths;
  Fixture() {
    std::vector<test::PackMember> members;
    // Contents run from 16 to 79 bytes, so the payload stays small beside the index work.
    for (int i = 0; i < kMembers; ++i) members.push_back({MemberName(i), std::string(16 + i % 64, 'x')});
    test::WriteHostFile(dir / "big.bin", test::BuildPackArchive(members));
    // Stepping by 37 picks 271 members from the whole range. The path uses the archive's name
    // without .bin as if it were a folder.
    for (int i = 0; i < kMembers; i += 37) paths.push_back(dir / "big\\" + MemberName(i));
  }
};

// The function-local static builds the archive once, on the first call; both benchmarks then share
// it, and building stays outside their timed loops.
Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_ArchiveMemberOpen(benchmark::State& state) {
  Fixture& f = Data();
  size_t i = 0;
  for (auto _ : state) {
    // The modulo wraps round the path list, so any iteration count works.
    FastFile* file = OpenFastFile(f.paths[i++ % f.paths.size()].c_str());
    if (!file) state.SkipWithError("member not found");
    CloseFastFile(file);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ArchiveMemberOpen)->Unit(benchmark::kMicrosecond);

void BM_ArchiveMemberOpenAsExpFile(benchmark::State& state) {
  Fixture& f = Data();
  size_t i = 0;
  for (auto _ : state) {
    ExpFile* file = OpenExpFile(f.paths[i++ % f.paths.size()].c_str());
    if (!file) state.SkipWithError("member not found");
    CloseExpFile(file);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ArchiveMemberOpenAsExpFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelm
