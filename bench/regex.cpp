// Matching throughput of the regular-expression engine against std::regex
// and POSIX regexec on the same patterns and subjects.
#include <benchmark/benchmark.h>
#include <regex.h>

#include <regex>
#include <string>
#include <vector>

#include "library/regex_engine.h"

namespace {

// Searches the same five subjects with the project's engine, std::regex and POSIX regexec, and
// separately times compiling a pattern with nested counted repeats. The benchmark argument is an
// index into Cases(), so runs with equal arguments are comparable. In the search benchmarks the
// pattern is compiled before timing starts, and throughput counts the whole subject, whose
// matching text comes after 4096 characters of filler.
struct Case {
  const char* pattern;
  std::string subject;
};

// Repeats a 62-character phrase, then cuts to exactly n: for 4096, 67 copies make 4154 characters,
// and the result ends in "lore".
std::string Filler(size_t n) {
  std::string s;
  while (s.size() < n) s += "lorem ipsum dolor sit amet, consectetur 1234 adipiscing elit; ";
  s.resize(n);
  return s;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"needle", Filler(4096) + "needle"},
      {"[a-z]+@[a-z]+\\.com", Filler(4096) + " mail joe@example.com"},
      {"x[0-9][0-9][0-9]y", Filler(4096) + "x123y"},
      {"(ab|cd)+e", Filler(4096) + "abcdabe"},
      {"^sit", Filler(4096) + "\nsit"},
  };
  return cases;
}

void Ours(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  auto nfa = qelm::CompileRegex(c.pattern);
  std::vector<qelm::RegexSpan> spans;
  for (auto _ : state) benchmark::DoNotOptimize(qelm::RegexMatch(*nfa, c.subject, 0, spans));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.subject.size()));
  state.SetLabel(c.pattern);
}

void StdRegex(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  // With multiline, ^ also matches after a newline, as REG_NEWLINE allows in PosixRegex; "^sit"
  // needs it, because its match follows a "\n".
  const std::regex re(c.pattern, std::regex::ECMAScript | std::regex::multiline);
  std::smatch m;
  for (auto _ : state) benchmark::DoNotOptimize(std::regex_search(c.subject, m, re));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.subject.size()));
  state.SetLabel(c.pattern);
}

void PosixRegex(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  regex_t re;
  regcomp(&re, c.pattern, REG_EXTENDED | REG_NEWLINE);
  regmatch_t m[4];
  for (auto _ : state) benchmark::DoNotOptimize(regexec(&re, c.subject.c_str(), 4, m, 0));
  regfree(&re);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.subject.size()));
  state.SetLabel(c.pattern);
}

// The upper bound is the last index of Cases(), which is read without a range check, so change
// these ranges together with the list.
BENCHMARK(Ours)->DenseRange(0, 4);
BENCHMARK(StdRegex)->DenseRange(0, 4);
BENCHMARK(PosixRegex)->DenseRange(0, 4);

// Compile time of a pattern with counted repeats.
void CompileRepeats(benchmark::State& state) {
  // The longest text this accepts is 20 groups of 7 characters, 140 in all.
  for (auto _ : state) benchmark::DoNotOptimize(qelm::CompileRegex("(a[0-9]{2,5}b){1,20}"));
}
BENCHMARK(CompileRepeats);

}  // namespace
