// Runs every program of the script corpus and compares what it writes with
// the "// expect: " lines of its source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "compile_support.h"
#include "support/script_host.h"

namespace qelm::test {
namespace {

namespace fs = std::filesystem;

// The corpus is compiled from a copy beside the script header, one copy per
// test process (ctest runs the corpus cases in parallel), removed when the
// process ends.
struct CorpusCopy {
  fs::path dir = fs::path(QELM_BINARY_DIR) / ("script-corpus-" + std::to_string(getpid()));
  CorpusCopy() {
    fs::create_directories(dir);
    // The copy is flat, every entry of the scripts folder landing beside the others. Overwriting
    // lets a folder left by an earlier process with the same id be reused.
    for (const auto& e : fs::directory_iterator(ScriptsDir()))
      fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(QELM_SOURCE_DIR) / "include" / "qelm.h", dir / "qelm.h",
                  fs::copy_options::overwrite_existing);
  }
  ~CorpusCopy() {
    // With the error code overload a failed removal is not thrown; an exception leaving a
    // destructor would end the process.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

std::string CorpusDir() {
  // The static is built on the first call and destroyed at process exit, so both tests below
  // compile from the same folder.
  static const CorpusCopy copy;
  return copy.dir.string();
}

class Corpus : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { InstallScriptHost(); }
};

TEST_P(Corpus, WritesWhatItExpects) {
  const std::string name = GetParam();
  const std::vector<std::string> expected = ExpectedLines(ScriptsDir() + "/" + name);
  // Without this check a program lacking expect lines would pass by writing nothing.
  ASSERT_FALSE(expected.empty()) << name << " has no expected lines";
  const ScriptResult r = CompileAndRun(TitlePath(CorpusDir(), name));
  ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_EQ(r.state, 1);
  // The message is evaluated only when the check fails, that is when errors[0] exists.
  EXPECT_TRUE(r.errors.empty()) << r.errors[0];
  EXPECT_EQ(r.lines, expected);
}

TEST_P(Corpus, CompilesTheSameWithCrLfLineEnds) {
  const std::string name = GetParam();
  std::string text = ReadFile(ScriptsDir() + "/" + name), crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The prefix leaves the copied original in place for the other test, and headers keep their own
  // line ends.
  WriteFile(CorpusDir(), "crlf_" + name, crlf);
  const ScriptResult r = CompileAndRun(TitlePath(CorpusDir(), "crlf_" + name));
  ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_EQ(r.lines, ExpectedLines(ScriptsDir() + "/" + name));
}

std::vector<std::string> CorpusPrograms() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(ScriptsDir())) {
    const std::string n = e.path().filename().string();
    // rfind with position 0 tests for a prefix: "lib_a.c" is left out, "a_lib_.c" stays.
    if (e.path().extension() == ".c" && n.rfind("lib_", 0) != 0 && n.rfind("share_", 0) != 0) names.push_back(n);
  }
  // Directory order is unspecified; sorting keeps the order of the cases stable.
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Corpus, ::testing::ValuesIn(CorpusPrograms()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           // Drops the ".c" that CorpusPrograms guarantees. Test names may not
                           // hold punctuation such as '-', so "a-b.c" becomes "a_b".
                           std::string n = param.param.substr(0, param.param.size() - 2);
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace qelm::test
