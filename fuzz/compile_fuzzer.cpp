// libFuzzer target of the script compiler: each input is a program source,
// compiled once measuring and, when that succeeds, once into a program area.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compiler/compiler.h"
#include "core/error_box.h"
#include "vm/vm.h"

namespace {

// Never destroyed: the exit handler that removes it runs after static
// destructors would.
const std::string& InputDir() {
  static const std::string* dir = [] {
    auto* d = new std::string(
        (std::filesystem::temp_directory_path() / ("qelm-fuzz-" + std::to_string(getpid()))).string());
    std::filesystem::create_directories(*d);
    std::atexit([] { std::filesystem::remove_all(InputDir()); });
    return d;
  }();
  return *dir;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qelm::SetErrorReporting(true);
  qelm::SetErrorLevel(2);
  qelm::SetErrorSink([](unsigned, const std::string&) {});
  qelm::AllocExternalData(64 * 1024);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const std::string file = InputDir() + "/input.c";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::string path = InputDir() + "\\input.c";
  // The first byte also chooses whether the measuring pass writes a listing
  // ("input.txt" in the current directory) and whether it echoes lines.
  const bool listing = size > 0 && (data[0] & 1), echo = size > 0 && (data[0] & 2);
  qelm::SetListingFlags(listing, echo);
  const int measured = qelm::CompileFile(path.c_str(), 0, 0);
  qelm::SetListingFlags(false, false);
  if (!measured) return 0;
  const uint32_t bytes = qelm::CodeLength() + qelm::DataSize();
  if (bytes > 16 * 1024 * 1024) return 0;
  const qelm::ScriptAddr context = qelm::CreateContext(bytes, 4096);
  if (!context) return 0;
  qelm::CompileFile(path.c_str(), qelm::ContextAt(context)->program_base, bytes);
  qelm::FreeContext(context);
  return 0;
}
