// libFuzzer target of the sound loader: each input is a sound file (RIFF
// WAVE with PCM or MS-ADPCM data, or Ogg Vorbis) opened through the file
// layer and decoded to its end in uneven pieces, with a rewind half-way.
// Ogg page checksums are made right before the file is written.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "media/sound_source.h"

namespace {

// Enough decoded bytes to reach the end of any seed, without letting a long
// stream of silence-producing packets run the input into a timeout.
constexpr uint64_t kMaxDecodedBytes = 8u << 20;

void DecodeAll(qelm::SoundSource& source) {
  std::vector<uint8_t> buffer(4099);
  uint64_t total = 0;
  bool rewound = false;
  for (;;) {
    uint32_t delivered = 0;
    qelm::ReadSoundSource(&source, buffer.data(), static_cast<uint32_t>(buffer.size()), &delivered);
    total += delivered;
    if (!rewound && total > 0) {
      rewound = true;
      qelm::SeekSoundSource(&source, static_cast<uint32_t>(total / 2));
    }
    if (delivered == 0 || total > kMaxDecodedBytes) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::fuzz::QuietErrors();
  if (qelm::fuzz::DeclaresLargeExpansion(data, size)) return 0;
  std::vector<uint8_t> file(data, data + size);
  qelm::fuzz::RepairOggChecksums(file);
  const std::string path = qelm::fuzz::WriteInput("input.snd", file.data(), file.size());
  qelm::SoundSource source;
  if (path.empty() || !qelm::OpenSoundSource(path.c_str(), &source)) return 0;
  qelm::SourcePcmFormat(source);
  qelm::SourceDecodedBytes(source);
  DecodeAll(source);
  qelm::CloseSoundSource(&source);
  return 0;
}
