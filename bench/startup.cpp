// Start-up to exit, each run a process of its own: a title that does
// nothing but exit, beside a minimal SDL window program, and a title whose
// first act is to open a video. The counter peak_MB is the peak resident
// memory of one run. Interleave the runs and compare medians:
//   bench_startup --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/video_clip.h"

extern char** environ;

namespace {

using qelm::test::TempDir;

// Runs `program` in `dir`; false when it cannot be started or fails.
// `peak_kb` is its peak resident memory.
bool RunProcess(const std::string& program, const std::string& dir, long& peak_kb) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string old_dir = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::current_path(old_dir);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A title folder: the executable, its configuration and its program.
struct Title {
  TempDir dir;
  std::string executable;
  explicit Title(const std::string& program) {
    executable = dir.File("qelm.run");
    std::filesystem::copy_file(QELM_EXECUTABLE, executable);
    // Several titles may run at once on the machine: no single-instance lock.
    dir.Write("qelm.cfg", "[General]\nTitle=start-up\nMultipleRunning=1\n");
    dir.Write("qelm/qelm.h", qelm::test::ReadFileBytes(QELM_SOURCE_DIR "/include/qelm.h"));
    dir.Write("qelm/qelm.c", "#include \"qelm.h\"\n" + program);
  }
};

void Measure(benchmark::State& state, const std::string& program, const std::string& dir) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  long peak_kb = 0, peak_max = 0;
  for (auto _ : state) {
    if (!RunProcess(program, dir, peak_kb)) {
      state.SkipWithError("the process failed");
      return;
    }
    if (peak_kb > peak_max) peak_max = peak_kb;
  }
  state.counters["peak_MB"] = static_cast<double>(peak_max) / 1024.0;
}

void BM_EmptyTitle(benchmark::State& state) {
  Title title("int main()\n{\n  exit();\n  return 0;\n}\n");
  Measure(state, title.executable, title.dir.path().string());
}

void BM_MinimalSdlProgram(benchmark::State& state) {
  Measure(state, QELM_MINIMAL_SDL, std::filesystem::temp_directory_path().string());
}

// The first media_open of a run loads the video player's library.
void BM_TitleOpeningAVideo(benchmark::State& state) {
  Title title(
      "int main()\n{\n  int f;\n  f = fopen(\"opened.txt\", \"w\");\n"
      "  if (media_open(\"clip.y4m\")) fputs(\"1\", f); else fputs(\"0\", f);\n"
      "  fclose(f);\n  exit();\n  return 0;\n}\n");
  title.dir.Write("clip.y4m", qelm::test::Y4mClip(64, 48, 10));
  Measure(state, title.executable, title.dir.path().string());
  if (title.dir.Read("opened.txt") != "1") state.SkipWithError("media_open failed");
}

BENCHMARK(BM_EmptyTitle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinimalSdlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TitleOpeningAVideo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
