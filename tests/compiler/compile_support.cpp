/*
 * Gives compiler tests an empty directory of their own, writes and reads files there byte for
 * byte, and runs a measuring compile whose result and error boxes can then be checked.
 */
#include "compile_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/compiler.h"
#include "support/error_capture.h"
#include "support/script_host.h"

namespace qelm::test {

std::string ScratchDir(const std::string& name) {
  namespace fs = std::filesystem;
  // Per process: ctest runs the tests of this program in parallel.
  const fs::path dir = fs::path(QELM_BINARY_DIR) / "compiler-scratch" / std::to_string(getpid()) / name;
  // Leftovers of an earlier run with the same process id and name are removed, so the directory
  // starts empty.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

void WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << text;
}

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

CompileOutcome MeasureCompile(const std::string& dir, const std::string& name) {
  ErrorCapture capture(1);
  CompileOutcome out;
  out.result = CompileFile(TitlePath(dir, name).c_str(), 0, 0);
  out.boxes = capture.Texts();
  return out;
}

void ExpectOneErrorBox(const CompileOutcome& out, const std::string& dir, const std::string& name,
                       const std::string& text) {
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(out.boxes.size(), 1u);
  // rfind from position 0 matches only at the start, so the box must begin with the source path
  // and an opening parenthesis.
  EXPECT_EQ(out.boxes[0].rfind(TitlePath(dir, name) + "(", 0), 0u) << out.boxes[0];
  EXPECT_NE(out.boxes[0].find(" : " + text + "。"), std::string::npos) << out.boxes[0];
}

}  // namespace qelm::test
