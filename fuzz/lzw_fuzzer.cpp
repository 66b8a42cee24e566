// libFuzzer target of compressed (LZW) files read through the file layer,
// which expands them whole when they are opened.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "library/exp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::fuzz::QuietErrors();
  if (qelm::fuzz::DeclaresLargeExpansion(data, size)) return 0;
  const std::string path = qelm::fuzz::WriteInput("input.zeb", data, size);
  if (path.empty()) return 0;
  qelm::ExpFile* e = qelm::OpenExpFile(path.c_str());
  if (!e) return 0;
  std::vector<uint8_t> buffer(4096);
  qelm::GetExpFileSize(e);
  uint32_t got = 0;
  while (qelm::ReadExpFile(e, buffer.data(), static_cast<uint32_t>(buffer.size()), &got) && got) {}
  qelm::SeekExpFile(e, 1, qelm::kSeekBegin);
  qelm::ReadExpFile(e, buffer.data(), 7, &got);
  qelm::CloseExpFile(e);
  return 0;
}
