// Helpers of the compiler tests: sources written into a scratch folder and
// compiled with the error boxes captured.
#pragma once

#include <string>
#include <vector>

namespace qelm::test {

// A scratch folder for one test, emptied when made.
std::string ScratchDir(const std::string& name);
// Writes `text` as `name` in `dir`.
void WriteFile(const std::string& dir, const std::string& name, const std::string& text);
std::string ReadFile(const std::string& path);

struct CompileOutcome {
  int result = 0;
  std::vector<std::string> boxes;  // UTF-8 texts of the error boxes shown
};
// A measuring compile of dir\name.
CompileOutcome MeasureCompile(const std::string& dir, const std::string& name);
// Checks that the compile of dir\name failed with one box naming the file
// and showing `text` as its message.
void ExpectOneErrorBox(const CompileOutcome& out, const std::string& dir, const std::string& name,
                       const std::string& text);

}  // namespace qelm::test
