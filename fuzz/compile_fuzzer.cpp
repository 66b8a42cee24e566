// libFuzzer target of the script compiler: each input is a program source,
// compiled once measuring and, when that succeeds, once into a program area.
#include <cstdint>
#include <string>

#include "compiler/compiler.h"
#include "fuzz_support.h"
#include "vm/vm.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qelm::fuzz::QuietErrors();
  qelm::AllocExternalData(64 * 1024);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const std::string path = qelm::fuzz::WriteInput("input.c", data, size);
  if (path.empty()) return 0;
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
