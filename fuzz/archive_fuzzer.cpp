// libFuzzer target of packed archives read through the file layer. The
// input is a member name (its length in the first byte) and then the
// archive; the member is opened, read whole and read again near its end.
// (Compressed members expand like compressed files: the LZW target's part.)
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "library/exp_file.h"

namespace {

void ReadMember(const std::string& path) {
  std::vector<uint8_t> buffer(4096);
  if (qelm::FastFile* f = qelm::OpenFastFile(path.c_str())) {
    qelm::GetFastFileSize(f);
    uint32_t got = 0;
    while (qelm::ReadFastFile(f, buffer.data(), static_cast<uint32_t>(buffer.size()), &got) && got) {}
    qelm::SeekFastFile(f, -3, qelm::kSeekEnd);
    qelm::ReadFastWord(f);
    qelm::CloseFastFile(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::fuzz::QuietErrors();
  qelm::fuzz::InputBytes in(data, size);
  const size_t name_length = in.Byte() % 64;
  std::string member;
  for (size_t i = 0; i < name_length && in.RestSize(); ++i) {
    const char c = static_cast<char>(in.Byte());
    if (c) member += c;
  }
  if (member.empty()) member = "a.txt";
  const std::string archive = qelm::fuzz::WriteInput("pack.bin", in.Rest(), in.RestSize());
  if (archive.empty()) return 0;
  ReadMember(qelm::fuzz::InputDir() + "\\pack\\" + member);
  return 0;
}
