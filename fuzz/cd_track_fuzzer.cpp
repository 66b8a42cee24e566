// libFuzzer target of the CD track files: the input is written as
// "track01.ogg" when it starts like an Ogg stream, else as "track01.wav",
// listed with its folder, opened and decoded to its end with a seek (Ogg
// page checksums made right first).
#include <cstdint>
#include <cstring>
#include <vector>


#include "fuzz_support.h"
#include "media/cd_track_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::fuzz::QuietErrors();
  const bool ogg = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
  const char* name = ogg ? "track01.ogg" : "track01.wav";
  std::vector<uint8_t> file(data, data + size);
  if (ogg) qelm::fuzz::RepairOggChecksums(file);
  if (qelm::fuzz::WriteInput(name, file.data(), file.size()).empty()) return 0;
  const auto tracks = qelm::ListCdTrackFiles(qelm::fuzz::InputDir());
  std::unique_ptr<qelm::CdTrackFile> track = qelm::CdTrackFile::Open(tracks[1]);
  if (!track) return 0;
  std::vector<int16_t> samples(1024 * 8);
  const int frames = static_cast<int>(samples.size()) / (track->Channels() > 0 ? track->Channels() : 1);
  int64_t total = 0;
  for (int n; (n = track->Read(samples.data(), frames)) > 0 && total < (4 << 20);) total += n;
  track->Seek(track->Frames() / 2);
  track->Read(samples.data(), frames);
  return 0;
}
