// A console reporter that also keeps the real time per iteration of every
// run, so that a benchmark program can print ratios of medians (ours against
// a peer) after the usual output. With --benchmark_repetitions=N the median
// of the N runs is used (also with --benchmark_report_aggregates_only).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qelm::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (run.run_type == Run::RT_Iteration)
        seconds_[run.run_name.function_name].push_back(seconds);
      else if (run.aggregate_name == "median")
        medians_[run.run_name.function_name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median real time per iteration of benchmark `name` in seconds, or a
  // negative value when it did not run.
  double Median(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    auto it = seconds_.find(name);
    if (it == seconds_.end() || it->second.empty()) return -1;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  // Prints one line per row: the row's label, then for every column the
  // median of "ours" and of "peer" and their ratio. Rows whose benchmarks
  // did not run are left out.
  struct Cell {
    std::string ours, peer;
  };
  struct Row {
    std::string label;
    std::vector<Cell> cells;
  };
  void PrintTable(const std::string& title, const std::vector<std::string>& columns,
                  const std::vector<Row>& rows) const {
    std::printf("\n%s (median ms per run; ratio = ours / peer)\n%-16s", title.c_str(), "");
    for (const std::string& c : columns) std::printf(" | %-28s", c.c_str());
    std::printf("\n");
    for (const Row& row : rows) {
      std::string line;
      bool any = false;
      char buf[96];
      std::snprintf(buf, sizeof buf, "%-16s", row.label.c_str());
      line += buf;
      for (const Cell& cell : row.cells) {
        const double ours = Median(cell.ours), peer = Median(cell.peer);
        if (ours < 0 || peer <= 0) {
          std::snprintf(buf, sizeof buf, " | %-28s", "-");
        } else {
          any = true;
          std::snprintf(buf, sizeof buf, " | %8.3f / %8.3f = %5.2f", ours * 1e3, peer * 1e3, ours / peer);
        }
        line += buf;
      }
      if (any) std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, double> medians_;  // from --benchmark_repetitions
};

// The main of a benchmark program that prints tables after its runs.
template <class PrintTables>
int RunWithRatios(int argc, char** argv, PrintTables print_tables) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_tables(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qelm::bench
