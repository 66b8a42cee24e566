/*
 * Turns a disc's track files into interleaved 16-bit frames and finds those files in a folder.
 * CdTrackFile::Open chooses a decoder by extension and hands the object out only after its
 * OpenFile has checked the header and filled in channels, rate and frame count, which Seek and
 * Read depend on. The WAVE reader walks the chunks itself and keeps its own frame position, while
 * the Ogg reader leaves the position to libvorbisfile. Neither one resamples or changes the
 * channel count.
 */
#include "media/cd_track_file.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "media/vorbis_setup_check.h"

namespace qelm {

namespace {

// Built byte by byte, so neither host byte order nor alignment matters. Each byte is widened to
// unsigned before shifting, which keeps a high top byte out of the sign bit.
uint32_t Little32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class WaveTrack final : public CdTrackFile {
 public:
  ~WaveTrack() override {
    if (file_) std::fclose(file_);
  }

  // A failed open may leave file_ set; the destructor closes it when Open drops the object.
  bool OpenFile(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
      return false;
    bool have_format = false;
    for (;;) {
      uint8_t head[8];
      if (std::fread(head, 1, 8, file_) != 8) return false;
      const uint32_t size = Little32(head + 4);
      const long body = std::ftell(file_);
      if (!std::memcmp(head, "fmt ", 4)) {
        // Only the first 16 bytes are parsed. A longer format chunk is still skipped whole,
        // because the seek below counts from body.
        if (size < 16 || !ReadFormat()) return false;
        have_format = true;
      } else if (!std::memcmp(head, "data", 4)) {
        // Data that comes before the format chunk is refused, since the frame size is not known
        // yet.
        return have_format && UseData(body, size);
      }
      // RIFF chunks are padded to an even length: a size of 5 moves on by 6 bytes.
      if (std::fseek(file_, body + static_cast<long>(size + (size & 1)), SEEK_SET) != 0) return false;
    }
  }

  bool Seek(int64_t frame) override {
    at_ = std::clamp<int64_t>(frame, 0, frames_);
    return std::fseek(file_, data_ + static_cast<long>(at_ * frame_bytes_), SEEK_SET) == 0;
  }

  int Read(int16_t* samples, int frames) override {
    // Stops at the end of the data chunk, so chunks stored after it are not played as sound. With
    // 100 frames left, a request for 512 reads 100.
    const int64_t n = std::min<int64_t>(frames, frames_ - at_);
    if (n <= 0) return 0;
    raw_.resize(static_cast<size_t>(n * frame_bytes_));
    const size_t got = std::fread(raw_.data(), static_cast<size_t>(frame_bytes_), static_cast<size_t>(n), file_);
    const size_t count = got * static_cast<size_t>(channels_);
    // 8-bit WAVE samples are unsigned around 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
    // 32512.
    for (size_t i = 0; i < count; ++i)
      samples[i] = bits_ == 8 ? static_cast<int16_t>((raw_[i] - 128) << 8)
                              : static_cast<int16_t>(Little16(raw_.data() + 2 * i));
    at_ += static_cast<int64_t>(got);
    return static_cast<int>(got);
  }

 private:
  bool ReadFormat() {
    uint8_t f[16];
    if (std::fread(f, 1, 16, file_) != 16) return false;
    channels_ = Little16(f + 2);
    rate_ = static_cast<int>(Little32(f + 4));
    bits_ = Little16(f + 14);
    // Format tag 1 is plain PCM. The limits on channels and bits also keep frame_bytes_ from being
    // zero when UseData divides by it.
    return Little16(f) == 1 && (channels_ == 1 || channels_ == 2) && rate_ > 0 && rate_ <= 384000 &&
           (bits_ == 8 || bits_ == 16);
  }

  bool UseData(long body, uint32_t size) {
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    const int64_t bytes = std::min<int64_t>(size, end - body);  // a short file plays what it holds
    frame_bytes_ = channels_ * bits_ / 8;
    data_ = body;
    // Rounds down, so a partial last frame is dropped: 1002 bytes of 16-bit stereo give 250
    // frames.
    frames_ = bytes / frame_bytes_;
    // Comes last because Seek uses data_, frame_bytes_ and frames_; it also brings the file back
    // from its end.
    return Seek(0);
  }

  std::FILE* file_ = nullptr;
  long data_ = 0;
  int bits_ = 0;
  int frame_bytes_ = 0;
  int64_t at_ = 0;
  std::vector<uint8_t> raw_;
};

class OggTrack final : public CdTrackFile {
 public:
  ~OggTrack() override {
    if (open_) ov_clear(&file_);
  }

  bool OpenFile(const std::string& path) {
    if (!VorbisFileDecodable(path) || ov_fopen(path.c_str(), &file_) != 0) return false;
    // Set before the remaining checks, so that a file refused by them is still released by
    // ov_clear.
    open_ = true;
    if (!VorbisDecoderStarts(file_)) return false;
    const vorbis_info* info = ov_info(&file_, -1);
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    if (!info || total < 0 || info->channels < 1 || info->channels > 2 || info->rate <= 0) return false;
    channels_ = info->channels;
    rate_ = static_cast<int>(info->rate);
    frames_ = total;
    return true;
  }

  bool Seek(int64_t frame) override { return ov_pcm_seek(&file_, std::clamp<int64_t>(frame, 0, frames_)) == 0; }

  int Read(int16_t* samples, int frames) override {
    int done = 0;
    // ov_read may return fewer bytes than asked for, so it is called until the request is filled.
    // Its length and result are in bytes: 4096 bytes of stereo are 1024 frames.
    while (done < frames) {
      int section = 0;
      const long bytes = ov_read(&file_, reinterpret_cast<char*>(samples + done * channels_),
                                 (frames - done) * channels_ * 2, 0, 2, 1, &section);
      // End of stream and errors both stop here; frames already decoded are still returned.
      if (bytes <= 0) break;
      done += static_cast<int>(bytes / (2 * channels_));
    }
    return done;
  }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

std::unique_ptr<CdTrackFile> CdTrackFile::Open(const std::string& path) {
  const std::string name = Lower(path);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0) {
    auto track = std::make_unique<OggTrack>();
    if (track->OpenFile(path)) return track;
    return nullptr;
  }
  auto track = std::make_unique<WaveTrack>();
  if (track->OpenFile(path)) return track;
  return nullptr;
}

std::array<std::string, kCdMaxTracks + 1> ListCdTrackFiles(const std::string& folder) {
  std::array<std::string, kCdMaxTracks + 1> tracks;
  std::array<std::string, kCdMaxTracks + 1> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop and so an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string lower = Lower(name);
    // "track" + two digits + ".wav" or ".ogg"
    if (lower.size() != 11 || lower.compare(0, 5, "track") != 0) continue;
    if (lower.compare(7, 4, ".wav") != 0 && lower.compare(7, 4, ".ogg") != 0) continue;
    if (lower[5] < '0' || lower[5] > '9' || lower[6] < '0' || lower[6] > '9') continue;
    const int track = (lower[5] - '0') * 10 + (lower[6] - '0');
    if (track < 1) continue;
    const size_t at = static_cast<size_t>(track);
    // Compares the names in their original case, so the result does not depend on directory order.
    // Capitals sort first: "TRACK01.WAV" beats "track01.ogg".
    if (!names[at].empty() && names[at] < name) continue;
    names[at] = name;
    tracks[at] = entry.path().string();
  }
  return tracks;
}

}  // namespace qelm
